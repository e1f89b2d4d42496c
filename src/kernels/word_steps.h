// SPDX-License-Identifier: BSD-2-Clause
// word_steps.h: the 4-, 8- and 16-sample steps of every kernel, written once over word primitives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/clamp_words.h"
#include "kernels/steps.h"

namespace deint {
// Internal linkage, as in kernels.h: each back end's file compiles these for its own primitives
// and flags. With external linkage, a copy that a NEON file emits out of line (the word-order
// 4-tap of neon.h, built for ARMv7) is one the linker may also hand to the ARMv6 and portable
// back ends.
namespace {

// P supplies the word primitives (swar::Primitives, armv6::Primitives). Every step
// reads all of its source words before it writes its destination words, which is
// the group order the kernels promise when a destination overlaps a source.
template <WordPrimitives P>
struct WordSteps {
    static constexpr const char* kName = P::kName;
    // A word's SAD is one usada8: pairs of rows, the threshold tested after each.
    static constexpr MeasureBy kMeasure = MeasureBy::kPairs;
    // The steps fetch their own rows (pld); a hint more per row is an instruction more.
    static constexpr bool kPrefetchRows = false;

    static inline void prefetch(const void* p) { P::prefetch(p); }

    // One word of four samples: d = avg(a, b).
    static inline void avg4(const uint8_t* a, const uint8_t* b, uint8_t* d) {
        P::store(d, P::uhadd8(P::load(a), P::load(b)));
    }

    // A group of eight samples: d = avg(a, b).
    static inline void avg8(const uint8_t* a, const uint8_t* b, uint8_t* d) {
        const uint32_t a0 = P::load(a), a1 = P::load(a + 4);
        const uint32_t b0 = P::load(b), b1 = P::load(b + 4);
        P::store(d, P::uhadd8(a0, b0));
        P::store(d + 4, P::uhadd8(a1, b1));
    }

    // Four words of averages, word by word.
    static inline typename P::Quad avg_quad(const typename P::Quad& x, const typename P::Quad& y) {
        typename P::Quad r;
        r.w[0] = P::uhadd8(x.w[0], y.w[0]);
        r.w[1] = P::uhadd8(x.w[1], y.w[1]);
        r.w[2] = P::uhadd8(x.w[2], y.w[2]);
        r.w[3] = P::uhadd8(x.w[3], y.w[3]);
        return r;
    }

    // A group of sixteen samples: d = avg(a, b). The two sources go to separate
    // register sets, the result to the first (see load4). The quads are not const:
    // GCC keeps a const aggregate in memory when it is filled by an asm.
    static inline void avg16(const uint8_t* a, const uint8_t* b, uint8_t* d) {
        typename P::Quad x = P::template load4<0>(a);
        typename P::Quad y = P::template load4<1>(b);
        P::store4(d, avg_quad(x, y));
    }

    // `groups` (at least 1) consecutive 16-sample groups, in ascending address order. The
    // pointers step with the loads and stores (ldm/stm write-back on ARMv6), and the count is
    // pointer-sized: it never exceeds 2^27, and a 64-bit count costs extra steps on 32 bits.
    static inline void avg16_run(const uint8_t* a, const uint8_t* b, uint8_t* d, int64_t groups) {
        for (auto n = static_cast<ptrdiff_t>(groups); n > 0; --n) {
            typename P::Quad x = P::template load4_advance<0>(a);
            typename P::Quad y = P::template load4_advance<1>(b);
            P::store4_advance(d, avg_quad(x, y));
        }
    }

    // Method 3003's moving samples, a word at a time (kernels/clamp_words.h).
    static inline void clamp_moving_run(const ClampRows& r, int64_t words) {
        ClampWords<P>::moving_run(r, words);
    }
    static inline void clamp_chroma_run(const ClampRows& r, int64_t words) {
        ClampWords<P>::chroma_run(r, words);
    }

    // acc + sum of |p[k] - q[k]| over sixteen samples.
    static inline uint32_t sad16(const uint8_t* p, const uint8_t* q, uint32_t acc) {
        typename P::Quad x = P::template load4<0>(p);
        typename P::Quad y = P::template load4<1>(q);
        acc = P::usada8(x.w[0], y.w[0], acc);
        acc = P::usada8(x.w[1], y.w[1], acc);
        acc = P::usada8(x.w[2], y.w[2], acc);
        acc = P::usada8(x.w[3], y.w[3], acc);
        return acc;
    }

    // The two constants of the 4-tap word, each held in a register: without the empty asm, GCC
    // splits an eor with 0x80808080 into four eors with immediates and re-creates the zero
    // before every use.
    struct FourTapConstants {
        uint32_t top_bits = 0x80808080u;
        uint32_t zero = 0;
        FourTapConstants() { asm("" : "+r"(top_bits), "+r"(zero)); }
    };

    // One word of the 4-tap interpolator: m = avg(inner rows), o = avg(outer rows),
    // clamp(5m - o, 0, 1023) >> 2, formed per byte as clamp(m + floor((m - o) / 4), 0, 255):
    // 5m - o = 4m + (m - o), so the floors agree, a negative 5m - o gives a negative sum and one
    // past 1023 a sum past 255. uhsub8 gives floor((m - o) / 2) exactly as a signed byte, a signed
    // halving add of zero halves it again (-64..63); m with its top bit flipped reads as the
    // signed byte m - 128, so a signed saturating add and the flip back clamp the sum to 0..255.
    // Seven operations, each one instruction on ARMv6.
    static inline uint32_t fourtap_word(uint32_t above, uint32_t below, uint32_t outer_above,
                                        uint32_t outer_below, const FourTapConstants& c) {
        const uint32_t m = P::uhadd8(above, below);
        const uint32_t o = P::uhadd8(outer_above, outer_below);
        const uint32_t quarter = P::shadd8(P::uhsub8(m, o), c.zero);
        return P::qadd8(m ^ c.top_bits, quarter) ^ c.top_bits;
    }

    // Four words, one at a time, each read before it is written (the kernel's order).
    // outer = 2 x stride: the kept rows three frame rows above `above`'s line and below `below`'s.
    static inline void fourtap16(const uint8_t* a, const uint8_t* b, uint8_t* d, ptrdiff_t outer) {
        P::prefetch(a + 32);
        const FourTapConstants c;
        const uint8_t* outer_a = a - outer;
        const uint8_t* outer_b = b + outer;
        // Unrolled, so that every access is a base register plus a constant offset.
#pragma GCC unroll 4
        for (int k = 0; k < 16; k += 4) {
            const uint32_t w = fourtap_word(P::load(a + k), P::load(b + k), P::load(outer_a + k),
                                            P::load(outer_b + k), c);
            P::store(d + k, w);
        }
    }

    // `lines` consecutive 4-tap lines of one 16-wide block, the first at above + stride. Each
    // word column runs down the lines with its four kept rows in registers, so each line loads
    // one new row; four lines per pass let the rows take turns in the registers without moves.
    // Any order gives the kernel's bytes while no missing line overlaps a kept row (|stride| >=
    // 16, as in every valid plane): the lines read only kept rows and write only missing ones.
    // Otherwise each line goes through the kernel's own order.
    [[gnu::always_inline]] static inline void fourtap16_column(uint8_t* above, ptrdiff_t stride,
                                                               int32_t lines) {
        const ptrdiff_t step = 2 * stride;
        if (stride < 16 && stride > -16) {
            for (int32_t j = 0; j < lines; ++j, above += step)
                fourtap16(above, above + step, above + stride, step);
            return;
        }
        const FourTapConstants c;
#pragma GCC unroll 4
        for (int k = 0; k < 16; k += 4) {
            const uint8_t* src = above + k - step;
            uint32_t r0 = P::load(src), r1 = P::load(src + step), r2 = P::load(src + 2 * step);
            uint32_t r3;
            src += 3 * step;
            uint8_t* dst = above + stride + k;
            // One line: the new kept row `next` is read, the line between `in_a` and `in_b`
            // written.
            auto line = [&](uint32_t out_a, uint32_t in_a, uint32_t in_b, uint32_t& next) {
                if (k == 0) P::prefetch(src + step);  // the row after, once per block
                next = P::load_step(src, step);
                P::store_step(dst, step, fourtap_word(in_a, in_b, out_a, next, c));
            };
            int32_t j = 0;
            for (; j + 4 <= lines; j += 4) {
                line(r0, r1, r2, r3);
                line(r1, r2, r3, r0);
                line(r2, r3, r0, r1);
                line(r3, r0, r1, r2);
            }
            for (; j < lines; ++j) {
                line(r0, r1, r2, r3);
                r0 = r1;
                r1 = r2;
                r2 = r3;
            }
        }
    }
};

}  // namespace
}  // namespace deint
