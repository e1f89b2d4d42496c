// SPDX-License-Identifier: BSD-2-Clause
// neon.h: the kernels' 4-, 8- and 16-sample steps on 128-bit NEON vectors (ARMv7-A and AArch64).
#pragma once

#include "backends/isa.h"

#if defined(DEINT_ISA_NEON)

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "backends/swar.h"
#include "kernels/clamp_vectors.h"
#include "kernels/overlap.h"
#include "kernels/steps.h"
#include "kernels/word_steps.h"

namespace deint::neon {
// Internal linkage, as for the other back ends: each translation unit gets its own copies.
namespace {

namespace detail {

// The word-by-word 4-tap order, kept out of line: only overlapping buffers take it.
[[gnu::noinline, gnu::cold]] inline void fourtap16_by_words(const uint8_t* a, const uint8_t* b,
                                                            uint8_t* d, ptrdiff_t outer) {
    WordSteps<swar::Primitives>::fourtap16(a, b, d, outer);
}

inline uint8x8_t load_word(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return vreinterpret_u8_u32(vdup_n_u32(w));
}

inline void store_word(uint8_t* p, uint8x8_t v) {
    const uint32_t w = vget_lane_u32(vreinterpret_u32_u8(v), 0);
    std::memcpy(p, &w, 4);
}

// Sum of the eight 16-bit lanes of v.
inline uint32_t sum_lanes(uint16x8_t v) {
#if defined(__aarch64__)
    return vaddlvq_u16(v);
#else
    const uint32x4_t wide = vpaddlq_u16(v);
    const uint32x2_t pair = vadd_u32(vget_low_u32(wide), vget_high_u32(wide));
    return vget_lane_u32(vpadd_u32(pair, pair), 0);
#endif
}

// Sum of the sixteen bytes of v, widened so that nothing overflows.
inline uint32_t sum_bytes(uint8x16_t v) {
#if defined(__aarch64__)
    return vaddlvq_u8(v);
#else
    return sum_lanes(vpaddlq_u8(v));
#endif
}

// clamp(5m - o, 0, 1023) >> 2 for sixteen samples from m = avg(inner rows), o = avg(outer
// rows), without widening: 5m - o = 4m + (m - o), so with floors throughout t >> 2 is
// m + ((m - o) >> 2). The halving difference (m - o) >> 1 is exact in eight signed bits and one
// more arithmetic shift gives (m - o) >> 2 (-64..63). Saturating m plus that to 0..255 is the
// clamp: a negative t gives a negative sum (0), t >= 1024 gives at least 256 (255 = 1023 >> 2).
inline uint8x16_t fourtap_from_averages(uint8x16_t m, uint8x16_t o) {
    const int8x16_t quarter = vshrq_n_s8(vreinterpretq_s8_u8(vhsubq_u8(m, o)), 1);
#if defined(__aarch64__)
    return vsqaddq_u8(m, quarter);  // unsigned plus signed, saturated to 0..255
#else
    // ARMv7 has no unsigned-plus-signed saturating add: flip m's top bit to read it as m - 128,
    // add with signed saturation (-128..127), flip back.
    const uint8x16_t bias = vdupq_n_u8(0x80);
    const int8x16_t biased = vreinterpretq_s8_u8(veorq_u8(m, bias));
    return veorq_u8(vreinterpretq_u8_s8(vqaddq_s8(biased, quarter)), bias);
#endif
}

}  // namespace detail

// Method 3003's byte operations for its vectors (kernels/clamp_vectors.h), sixteen samples each.
struct ClampOps {
    static constexpr int kBytes = 16;
    using Narrower = ClampOps;
    using Bytes = ByteVector<16>;
    using Lanes = LaneVector<16>;

    static Bytes sub_saturated(Bytes a, Bytes b) { return vqsubq_u8(a, b); }
    static Bytes add_saturated(Bytes a, Bytes b) { return vqaddq_u8(a, b); }
    static Bytes average(Bytes a, Bytes b) { return vhaddq_u8(a, b); }
    // clamp(s, 0, 2^14 - 1) / 64 is clamp(s >> 6, 0, 255): one saturating narrowing shift per
    // parity, the even and the odd bytes then interleaved.
    static Bytes centre_bytes(Lanes even_sums, Lanes odd_sums) {
        const uint8x8x2_t zipped = vzip_u8(vqshrun_n_s16(even_sums, 6), vqshrun_n_s16(odd_sums, 6));
        return vcombine_u8(zipped.val[0], zipped.val[1]);
    }
};

struct Steps {
    static constexpr const char* kName = "neon";
    // Blocks are measured one at a time, each reduced to one sum once (sad16_rows).
    static constexpr MeasureBy kMeasure = MeasureBy::kReducedOnce;
    // The steps fetch their own rows (pld); a hint more per row is an instruction more.
    static constexpr bool kPrefetchRows = false;

    static inline void prefetch(const void* p) { __builtin_prefetch(p); }

    // One word of four samples: d = avg(a, b). vhadd is exactly (a + b) >> 1, never rounded.
    static inline void avg4(const uint8_t* a, const uint8_t* b, uint8_t* d) {
        detail::store_word(d, vhadd_u8(detail::load_word(a), detail::load_word(b)));
    }

    // A group of eight samples: d = avg(a, b).
    static inline void avg8(const uint8_t* a, const uint8_t* b, uint8_t* d) {
        vst1_u8(d, vhadd_u8(vld1_u8(a), vld1_u8(b)));
    }

    // A group of sixteen samples: d = avg(a, b).
    static inline void avg16(const uint8_t* a, const uint8_t* b, uint8_t* d) {
        vst1q_u8(d, vhaddq_u8(vld1q_u8(a), vld1q_u8(b)));
    }

    // `groups` consecutive 16-sample groups. Several groups per load and store when that cannot
    // change the result; one at a time, in the kernels' own order, when the destination overlaps
    // a source (kernels/overlap.h).
    static inline void avg16_run(const uint8_t* a, const uint8_t* b, uint8_t* d, int64_t groups) {
        const ptrdiff_t bytes = static_cast<ptrdiff_t>(groups) * 16;
        const uint8_t* const a_end = a + bytes;
        const auto n = static_cast<size_t>(bytes);
        if (!overlaps_sources(d, n, a, b)) {
#if defined(__aarch64__)
            // Four registers per load: 64 samples in two loads and one store.
            for (const uint8_t* const a_end64 = a + (bytes & ~ptrdiff_t{63}); a != a_end64;
                 a += 64, b += 64, d += 64) {
                const uint8x16x4_t x = vld1q_u8_x4(a), y = vld1q_u8_x4(b);
                uint8x16x4_t r;
                r.val[0] = vhaddq_u8(x.val[0], y.val[0]);
                r.val[1] = vhaddq_u8(x.val[1], y.val[1]);
                r.val[2] = vhaddq_u8(x.val[2], y.val[2]);
                r.val[3] = vhaddq_u8(x.val[3], y.val[3]);
                vst1q_u8_x4(d, r);
            }
#else
            // ARMv7 has no four-register vld1 intrinsic, but vld2 moves 32 bytes in one
            // instruction. Its de-interleaving is undone by vst2, and the average is per byte,
            // so the result is the same bytes.
            for (const uint8_t* const a_end32 = a + (bytes & ~ptrdiff_t{31}); a != a_end32;
                 a += 32, b += 32, d += 32) {
                const uint8x16x2_t x = vld2q_u8(a), y = vld2q_u8(b);
                uint8x16x2_t r;
                r.val[0] = vhaddq_u8(x.val[0], y.val[0]);
                r.val[1] = vhaddq_u8(x.val[1], y.val[1]);
                vst2q_u8(d, r);
            }
#endif
        }
        for (; a != a_end; a += 16, b += 16, d += 16) avg16(a, b, d);
    }

    // acc + sum of |p[k] - q[k]| over sixteen samples.
    static inline uint32_t sad16(const uint8_t* p, const uint8_t* q, uint32_t acc) {
        return acc + detail::sum_bytes(vabdq_u8(vld1q_u8(p), vld1q_u8(q)));
    }

    // Method 3003's moving samples, sixteen at a time.
    static inline void clamp_moving_run(const ClampRows& r, int64_t words) {
        ClampVectors<ClampOps>::moving_run(r, words);
    }
    static inline void clamp_chroma_run(const ClampRows& r, int64_t words) {
        ClampVectors<ClampOps>::chroma_run(r, words);
    }

    // acc + the SAD of `rows` (1..128) rows of sixteen samples, `step` bytes apart, reduced once:
    // the per-lane sums grow by at most 510 a row, so 16-bit lanes hold 128 rows.
    static inline uint32_t sad16_rows(const uint8_t* p, const uint8_t* q, ptrdiff_t step, int rows,
                                      uint32_t acc) {
        uint16x8_t lanes = vdupq_n_u16(0);
        // Load, then step: the loads can advance their own pointers. On AArch64 (32 vector
        // registers) the walk's constant row counts unroll fully; on ARMv7 that counted more.
#if defined(__aarch64__)
#pragma GCC unroll 8
#endif
        for (int r = 0; r < rows; ++r, p += step, q += step)
            lanes = vpadalq_u8(lanes, vabdq_u8(vld1q_u8(p), vld1q_u8(q)));
        return acc + detail::sum_lanes(lanes);
    }

    // The 4-tap interpolator over sixteen samples at once when the destination overlaps no
    // source; otherwise word by word, as the kernel orders it.
    // outer = 2 x stride: the kept rows three frame rows above `above`'s line and below `below`'s.
    static inline void fourtap16(const uint8_t* a, const uint8_t* b, uint8_t* d, ptrdiff_t outer) {
        const uint8_t* outer_a = a - outer;
        const uint8_t* outer_b = b + outer;
        if (overlaps_sources(d, 16, a, b, outer_a, outer_b)) {
            detail::fourtap16_by_words(a, b, d, outer);
            return;
        }
        prefetch(a + 32);
        const uint8x16_t m = vhaddq_u8(vld1q_u8(a), vld1q_u8(b));
        const uint8x16_t o = vhaddq_u8(vld1q_u8(outer_a), vld1q_u8(outer_b));
        vst1q_u8(d, detail::fourtap_from_averages(m, o));
    }

    // `lines` consecutive missing lines of one 16-wide block by the 4-tap interpolator, the first
    // one at above + stride. Kept rows 2 x stride apart serve four lines each, so each line loads
    // one new row. That is exact only while no missing line overlaps a kept row (|stride| >= 16,
    // as in every valid plane); otherwise each line goes through the kernel's own order.
    static inline void fourtap16_column(uint8_t* above, ptrdiff_t stride, int32_t lines) {
        const ptrdiff_t step = 2 * stride;
        if (stride < 16 && stride > -16) {
            for (int32_t j = 0; j < lines; ++j, above += step)
                fourtap16(above, above + step, above + stride, step);
            return;
        }
        // Two lines per pass, so the rows move down the window once per two lines.
        uint8x16_t row0 = vld1q_u8(above - step), row1 = vld1q_u8(above),
                   row2 = vld1q_u8(above + step);
        const uint8_t* next = above + 2 * step;  // outer row below the current line
        uint8_t* dst = above + stride;
        int32_t j = 0;
        for (; j + 2 <= lines; j += 2, dst += 2 * step) {
            const uint8x16_t row3 = vld1q_u8(next);
            const uint8x16_t row4 = vld1q_u8(next + step);
            next += 2 * step;
            prefetch(next);
            prefetch(next + step);
            vst1q_u8(dst,
                     detail::fourtap_from_averages(vhaddq_u8(row1, row2), vhaddq_u8(row0, row3)));
            vst1q_u8(dst + step,
                     detail::fourtap_from_averages(vhaddq_u8(row2, row3), vhaddq_u8(row1, row4)));
            row0 = row2;
            row1 = row3;
            row2 = row4;
        }
        if (j < lines)
            vst1q_u8(dst, detail::fourtap_from_averages(vhaddq_u8(row1, row2),
                                                        vhaddq_u8(row0, vld1q_u8(next))));
    }
};

}  // namespace
}  // namespace deint::neon

#endif  // DEINT_ISA_NEON
