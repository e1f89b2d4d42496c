// swar.h: portable word primitives, four 8-bit samples per 32-bit word.
#pragma once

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

    // Bytes 0 and 2 zero-extended into the two 16-bit lanes.
    static inline uint32_t uxtb16(uint32_t a) { return a & 0x00FF00FFu; }
    // Bytes 1 and 3 zero-extended into the two 16-bit lanes.
    static inline uint32_t uxtb16_ror8(uint32_t a) { return (a >> 8) & 0x00FF00FFu; }

    // Two independent 16-bit lane subtractions (wrapping per lane).
    static inline uint32_t ssub16(uint32_t a, uint32_t b) {
        const uint32_t lo = (a - b) & 0xFFFFu;
        const uint32_t hi = ((a >> 16) - (b >> 16)) & 0xFFFFu;
        return lo | (hi << 16);
    }

    // Each signed 16-bit lane clamped to the unsigned 10-bit range 0..1023.
    static inline uint32_t usat16_10(uint32_t a) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 16) {
            const int32_t lane = static_cast<int16_t>((a >> shift) & 0xFFFFu);
            const int32_t clamped = lane < 0 ? 0 : (lane > 1023 ? 1023 : lane);
            out |= static_cast<uint32_t>(clamped) << shift;
        }
        return out;
    }

    static inline void prefetch(const void* p) { __builtin_prefetch(p); }
};

}  // namespace deint::swar
