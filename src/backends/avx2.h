// SPDX-License-Identifier: BSD-2-Clause
// avx2.h: the AVX2 back end's steps: whole rows 32 samples at a time, single groups as in SSE2.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "backends/isa.h"
#include "backends/sse2.h"
#include "kernels/clamp_vectors.h"
#include "kernels/overlap.h"
#include "kernels/steps.h"

#ifndef DEINT_ISA_AVX2
#error "avx2.h needs a translation unit compiled for AVX2 (-mavx2)"
#endif

namespace deint::avx2 {
// Internal linkage for everything here (see sse2.h): only the files built with -mavx2
// include this header, and none of their inlines can replace a baseline one at link time.
namespace {

inline __m256i avg_truncating(__m256i a, __m256i b) {
    const __m256i round_bit = _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1));
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), round_bit);
}

inline __m256i load32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void store32(uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The 4-tap result in bytes, as in sse2.h: clamp(m + floor((m - o) / 4), 0, 255).
inline __m256i fourtap_vector(__m256i above, __m256i below, __m256i outer_above,
                              __m256i outer_below) {
    const __m256i ones = _mm256_set1_epi8(-1), bias = _mm256_set1_epi8(-128);
    const __m256i m = avg_truncating(above, below);
    const __m256i not_o =
        _mm256_avg_epu8(_mm256_xor_si256(outer_above, ones), _mm256_xor_si256(outer_below, ones));
    const __m256i half = _mm256_avg_epu8(m, not_o);
    const __m256i quarter = _mm256_add_epi8(_mm256_avg_epu8(half, ones), _mm256_set1_epi8(64));
    return _mm256_xor_si256(_mm256_adds_epi8(_mm256_xor_si256(m, bias), quarter), bias);
}

inline __m128i fourtap16_vector(const uint8_t* a, const uint8_t* b, const uint8_t* oa,
                                const uint8_t* ob) {
    return sse2::fourtap_vector(sse2::load16(a), sse2::load16(b), sse2::load16(oa),
                                sse2::load16(ob));
}

// Method 3003's byte operations for its vectors (kernels/clamp_vectors.h), 32 samples each; the
// last sixteen or more of a run take SSE2's.
struct ClampOps {
    static constexpr int kBytes = 32;
    using Narrower = sse2::ClampOps;
    using Bytes = ByteVector<32>;
    using Lanes = LaneVector<32>;

    static Bytes sub_saturated(Bytes a, Bytes b) {
        return reinterpret_cast<Bytes>(
            _mm256_subs_epu8(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
    }
    static Bytes add_saturated(Bytes a, Bytes b) {
        return reinterpret_cast<Bytes>(
            _mm256_adds_epu8(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
    }
    // pavgb rounds up: its result less the low bit of a ^ b.
    static Bytes average(Bytes a, Bytes b) {
        return reinterpret_cast<Bytes>(
                   _mm256_avg_epu8(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b))) -
               ((a ^ b) & 1);
    }
    // As on SSE2, packed and interleaved within each 128-bit half, as the lanes of each parity
    // lie.
    static Bytes centre_bytes(Lanes even_sums, Lanes odd_sums) {
        const Lanes even_scaled = even_sums >> 6, odd_scaled = odd_sums >> 6;
        const __m256i packed = _mm256_packus_epi16(reinterpret_cast<__m256i>(even_scaled),
                                                   reinterpret_cast<__m256i>(odd_scaled));
        return reinterpret_cast<Bytes>(_mm256_unpacklo_epi8(packed, _mm256_srli_si256(packed, 8)));
    }
};

struct Steps {
    static constexpr const char* kName = "avx2";
    // Blocks are measured row by row across a stretch (sad16_row).
    static constexpr MeasureBy kMeasure = MeasureBy::kRows;
    // Cold planes are read faster with the walk's row prefetch hints.
    static constexpr bool kPrefetchRows = true;

    static inline void prefetch(const void* p) { sse2::Steps::prefetch(p); }

    static inline void avg4(const uint8_t* a, const uint8_t* b, uint8_t* d) {
        sse2::Steps::avg4(a, b, d);
    }
    static inline void avg8(const uint8_t* a, const uint8_t* b, uint8_t* d) {
        sse2::Steps::avg8(a, b, d);
    }
    static inline void avg16(const uint8_t* a, const uint8_t* b, uint8_t* d) {
        sse2::Steps::avg16(a, b, d);
    }

    // Two groups per register; with a destination that overlaps a source, one group
    // at a time (see sse2.h).
    static inline void avg16_run(const uint8_t* a, const uint8_t* b, uint8_t* d, int64_t groups) {
        const size_t bytes = static_cast<size_t>(groups) * 16;
        int64_t g = 0;
        if (!overlaps_sources(d, bytes, a, b)) {
            for (; g + 4 <= groups; g += 4, a += 64, b += 64, d += 64) {
                const __m256i r0 = avg_truncating(load32(a), load32(b));
                const __m256i r1 = avg_truncating(load32(a + 32), load32(b + 32));
                store32(d, r0);
                store32(d + 32, r1);
            }
            if (g + 2 <= groups) {
                store32(d, avg_truncating(load32(a), load32(b)));
                g += 2, a += 32, b += 32, d += 32;
            }
        }
        for (; g < groups; ++g, a += 16, b += 16, d += 16) avg16(a, b, d);
    }

    static inline uint32_t sad16(const uint8_t* p, const uint8_t* q, uint32_t acc) {
        return sse2::Steps::sad16(p, q, acc);
    }

    // Method 3003's moving samples, 32 at a time.
    static inline void clamp_moving_run(const ClampRows& r, int64_t words) {
        ClampVectors<ClampOps>::moving_run(r, words);
    }
    static inline void clamp_chroma_run(const ClampRows& r, int64_t words) {
        ClampVectors<ClampOps>::chroma_run(r, words);
    }

    // Two rows of sixteen in one register.
    static inline uint32_t sad16x2(const uint8_t* p0, const uint8_t* q0, const uint8_t* p1,
                                   const uint8_t* q1, uint32_t acc) {
        const __m256i p =
            _mm256_inserti128_si256(_mm256_castsi128_si256(sse2::load16(p0)), sse2::load16(p1), 1);
        const __m256i q =
            _mm256_inserti128_si256(_mm256_castsi128_si256(sse2::load16(q0)), sse2::load16(q1), 1);
        const __m256i s = _mm256_sad_epu8(p, q);
        const __m128i s2 = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
        return acc + sse2::horizontal_sum(s2);
    }

    // sums[k] += the SAD of the sixteen samples at p + 16k and q + 16k, for k < blocks: eight
    // blocks a step, two per load, their lane sums packed and put in block order.
    static inline void sad16_row(const uint8_t* p, const uint8_t* q, int64_t blocks,
                                 uint32_t* sums) {
        int64_t k = 0;
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        for (; k + 8 <= blocks; k += 8, p += 128, q += 128) {
            const __m256i s0 = _mm256_sad_epu8(load32(p), load32(q));            // a | b
            const __m256i s1 = _mm256_sad_epu8(load32(p + 32), load32(q + 32));  // c | d
            const __m256i s2 = _mm256_sad_epu8(load32(p + 64), load32(q + 64));  // e | f
            const __m256i s3 = _mm256_sad_epu8(load32(p + 96), load32(q + 96));  // g | h
            const __m256i u0 = _mm256_or_si256(s0, _mm256_slli_epi64(s1, 32));
            const __m256i u1 = _mm256_or_si256(s2, _mm256_slli_epi64(s3, 32));
            const __m256i t = _mm256_add_epi32(_mm256_unpacklo_epi64(u0, u1),
                                               _mm256_unpackhi_epi64(u0, u1));  // a c e g | b d f h
            __m256i* at = reinterpret_cast<__m256i*>(sums + k);
            _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at),
                                                     _mm256_permutevar8x32_epi32(t, order)));
        }
        if (k + 4 <= blocks) {
            sse2::Steps::sad16_row4(p, q, sums + k);
            k += 4, p += 64, q += 64;
        }
        for (; k < blocks; ++k, p += 16, q += 16) sums[k] = sad16(p, q, sums[k]);
    }

    // One group of sixteen; word order kept when the destination overlaps a source.
    static inline void fourtap16(const uint8_t* a, const uint8_t* b, uint8_t* d, ptrdiff_t outer) {
        const uint8_t* oa = a - outer;
        const uint8_t* ob = b + outer;
        if (overlaps_sources(d, 16, a, b, oa, ob)) {
            sse2::Steps::fourtap16(a, b, d, outer);
            return;
        }
        sse2::store16(d, fourtap16_vector(a, b, oa, ob));
    }

    // A run of groups along a missing line, two groups per register; group by group
    // when the destination overlaps a source.
    static inline void fourtap16_run(const uint8_t* a, const uint8_t* b, uint8_t* d,
                                     ptrdiff_t outer, int64_t groups) {
        const uint8_t* oa = a - outer;
        const uint8_t* ob = b + outer;
        const size_t bytes = static_cast<size_t>(groups) * 16;
        int64_t g = 0;
        if (overlaps_sources(d, bytes, a, b, oa, ob)) {
            for (; g < groups; ++g, a += 16, b += 16, d += 16) fourtap16(a, b, d, outer);
            return;
        }
        for (; g + 2 <= groups; g += 2, a += 32, b += 32, oa += 32, ob += 32, d += 32) {
            if ((g & 3) == 0) sse2::prefetch_fourtap_ahead(ob, d, outer);
            store32(d, fourtap_vector(load32(a), load32(b), load32(oa), load32(ob)));
        }
        if (g < groups) sse2::store16(d, fourtap16_vector(a, b, oa, ob));
    }
};

}  // namespace
}  // namespace deint::avx2
