// SPDX-License-Identifier: BSD-2-Clause
// swar.h: portable word primitives, four 8-bit samples per 32-bit word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace deint::swar {

// The operations are named after the ARM media instructions they stand in for;
// each gives exactly the same bits, so one word-level kernel source serves both.
struct Primitives {
    static constexpr const char* kName = "swar";

    struct Quad {
        uint32_t w[4];
    };

    static inline uint32_t load(const uint8_t* p) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    }
    static inline void store(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }
    // A word, then `p` stepped by `step` bytes.
    static inline uint32_t load_step(const uint8_t*& p, ptrdiff_t step) {
        const uint32_t w = load(p);
        p += step;
        return w;
    }
    static inline void store_step(uint8_t*& p, ptrdiff_t step, uint32_t w) {
        store(p, w);
        p += step;
    }
    // Sixteen samples as four words. `Set` names the register set a back end with
    // fixed-register block loads uses, so that two quads can be live at once; here it
    // changes nothing. The `_advance` forms step `p` past the 16 bytes.
    template <int Set = 0>
    static inline Quad load4(const uint8_t* p) {
        Quad q;
        std::memcpy(q.w, p, 16);
        return q;
    }
    template <int Set = 0>
    static inline Quad load4_advance(const uint8_t*& p) {
        const Quad q = load4<Set>(p);
        p += 16;
        return q;
    }
    static inline void store4(uint8_t* p, const Quad& q) { std::memcpy(p, q.w, 16); }
    static inline void store4_advance(uint8_t*& p, const Quad& q) {
        store4(p, q);
        p += 16;
    }

    // Per byte (a + b) >> 1 without carries between lanes: the shared bits plus
    // half of the differing bits, the low bit of each lane's half dropped.
    static inline uint32_t uhadd8(uint32_t a, uint32_t b) {
        return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu);
    }

    // acc + sum of |a[k] - b[k]| over the four byte lanes.
    static inline uint32_t usada8(uint32_t a, uint32_t b, uint32_t acc) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int x = static_cast<int>((a >> shift) & 0xFFu);
            const int y = static_cast<int>((b >> shift) & 0xFFu);
            acc += static_cast<uint32_t>(x > y ? x - y : y - x);
        }
        return acc;
    }

    // Per byte (a - b) >> 1 as a signed byte (-128..127): half the sum of a and ~b, rounded
    // up, is 128 + floor((a - b) / 2), and flipping the top bit takes the 128 off.
    static inline uint32_t uhsub8(uint32_t a, uint32_t b) {
        const uint32_t nb = ~b;
        return ((a | nb) - (((a ^ nb) >> 1) & 0x7F7F7F7Fu)) ^ 0x80808080u;
    }

    // Per byte (a + b) >> 1 of signed bytes: with the top bits flipped the lanes read as
    // a + 128 and b + 128, whose truncating average is 128 more than the one wanted.
    static inline uint32_t shadd8(uint32_t a, uint32_t b) {
        return uhadd8(a ^ 0x80808080u, b ^ 0x80808080u) ^ 0x80808080u;
    }

    // Per byte a + b of signed bytes, saturated to -128..127: the lane sums without carries
    // between lanes, then the lanes whose sign went wrong (both operands of one sign, the sum
    // of the other) replaced by 0x7F or 0x80 after the sign of a.
    static inline uint32_t qadd8(uint32_t a, uint32_t b) {
        constexpr uint32_t kHigh = 0x80808080u, kLow = 0x7F7F7F7Fu;
        const uint32_t sum = ((a & kLow) + (b & kLow)) ^ ((a ^ b) & kHigh);
        const uint32_t overflow = ~(a ^ b) & (a ^ sum) & kHigh;
        const uint32_t lanes = (overflow - (overflow >> 7)) | overflow;  // 0xFF where overflowed
        const uint32_t saturated = kLow + ((a & kHigh) >> 7);            // 0x7F or 0x80
        return (sum & ~lanes) | (saturated & lanes);
    }

    // Per byte a - b saturated to 0, and a + b saturated to 255.
    static inline uint32_t uqsub8(uint32_t a, uint32_t b) {
        uint32_t r = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t x = (a >> shift) & 0xFFu, y = (b >> shift) & 0xFFu;
            r |= (x > y ? x - y : 0u) << shift;
        }
        return r;
    }
    static inline uint32_t uqadd8(uint32_t a, uint32_t b) { return ~uqsub8(~a, b); }

    // Per byte max(a, b) and min(a, b) (usub8 and sel on ARMv6); neither carries out of a lane.
    static inline uint32_t umax8(uint32_t a, uint32_t b) { return b + uqsub8(a, b); }
    static inline uint32_t umin8(uint32_t a, uint32_t b) { return a - uqsub8(a, b); }
    // Per byte a >= b ? x : y (usub8 and sel on ARMv6).
    static inline uint32_t select_ge8(uint32_t a, uint32_t b, uint32_t x, uint32_t y) {
        uint32_t r = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t mask = 0xFFu << shift;
            r |= ((a & mask) >= (b & mask) ? x : y) & mask;
        }
        return r;
    }
    // a * b + acc (on ARMv6 one mla).
    static inline uint32_t mla(uint32_t a, uint32_t b, uint32_t acc) { return a * b + acc; }
    // Both from one saturating difference.
    static inline void umaxmin8(uint32_t a, uint32_t b, uint32_t& max, uint32_t& min) {
        const uint32_t over = uqsub8(a, b);
        max = b + over;
        min = a - over;
    }

    // Bytes 0 and 2 as two 16-bit lanes; `acc` plus them, lane by lane (the lanes of these sums
    // stay below 2^16, so no carry crosses them).
    static inline uint32_t uxtb16(uint32_t a) { return a & 0x00FF00FFu; }
    static inline uint32_t uxtab16(uint32_t acc, uint32_t a) { return acc + (a & 0x00FF00FFu); }
    // The same of bytes 1 and 3.
    static inline uint32_t uxtb16_odd(uint32_t a) { return (a >> 8) & 0x00FF00FFu; }
    static inline uint32_t uxtab16_odd(uint32_t acc, uint32_t a) {
        return acc + ((a >> 8) & 0x00FF00FFu);
    }

    // Two signed 16-bit lanes a - b, then each clamped to 0 .. 2^14 - 1.
    static inline uint32_t ssub16_usat14(uint32_t a, uint32_t b) {
        uint32_t r = 0;
        for (int shift = 0; shift < 32; shift += 16) {
            const auto x = static_cast<int16_t>(a >> shift), y = static_cast<int16_t>(b >> shift);
            const int v = static_cast<int16_t>(x - y);
            r |= static_cast<uint32_t>(v < 0 ? 0 : v > 16383 ? 16383 : v) << shift;
        }
        return r;
    }

    static inline void prefetch(const void* p) { __builtin_prefetch(p); }
};

}  // namespace deint::swar
