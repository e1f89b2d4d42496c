// SPDX-License-Identifier: BSD-2-Clause
// sse2.h: the x86-64 baseline back end's steps, sixteen samples per SSE2 register.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/clamp_vectors.h"
#include "kernels/overlap.h"
#include "kernels/steps.h"

namespace deint::sse2 {
// Internal linkage for everything here, the steps included: each translation unit gets
// its own copies, so no inline compiled for one ISA can stand in for another's.
namespace {

// pavgb rounds up, (a + b + 1) >> 1; the library's average truncates. The two differ
// by exactly the low bit of a ^ b, so subtracting it gives (a + b) >> 1 in every lane.
inline __m128i avg_truncating(__m128i a, __m128i b) {
    const __m128i round_bit = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1));
    return _mm_sub_epi8(_mm_avg_epu8(a, b), round_bit);
}

inline __m128i load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i load8(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i load4(const uint8_t* p) {
    int32_t w;
    std::memcpy(&w, p, 4);
    return _mm_cvtsi32_si128(w);
}
inline void store4(uint8_t* p, __m128i v) {
    const int32_t w = _mm_cvtsi128_si32(v);
    std::memcpy(p, &w, 4);
}

// The 4-tap result in bytes, without widening: clamp(5m - o, 0, 1023) >> 2 equals
// clamp(m + floor((m - o) / 4), 0, 255), because 5m - o = 4m + (m - o). pavgb(m, ~o) is exactly
// h = 128 + floor((m - o) / 2); pavgb(h, 255) = ceil((h + 255) / 2) is 192 + floor((m - o) / 4)
// (128..255, no wrap), so adding 64 leaves floor((m - o) / 4) as a signed byte; a signed
// saturating add onto m - 128 clamps the sum to 0..255. ~o itself is
// pavgb(~outer_above, ~outer_below), the complement of the truncating average. 13 operations.
inline __m128i fourtap_vector(__m128i above, __m128i below, __m128i outer_above,
                              __m128i outer_below) {
    const __m128i ones = _mm_set1_epi8(-1), bias = _mm_set1_epi8(-128);
    const __m128i m = avg_truncating(above, below);
    const __m128i not_o =
        _mm_avg_epu8(_mm_xor_si128(outer_above, ones), _mm_xor_si128(outer_below, ones));
    const __m128i half = _mm_avg_epu8(m, not_o);
    const __m128i quarter = _mm_add_epi8(_mm_avg_epu8(half, ones), _mm_set1_epi8(64));
    return _mm_xor_si128(_mm_adds_epi8(_mm_xor_si128(m, bias), quarter), bias);
}

inline uint32_t horizontal_sum(__m128i sads) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(sads, _mm_srli_si128(sads, 8))));
}

// How many lines ahead a 4-tap run fetches its rows: the kept row that the line four below
// reads last and that line's own missing row, so both come from memory while this line is
// worked on. (The hardware fetches each row stream ahead, but the lines of a band step down
// 2 x stride at a time and it falls behind; on a cold plane this is a quarter of the time.)
inline constexpr ptrdiff_t kFourTapLinesAhead = 4;

// Once per 64 bytes (a cache line) of a 4-tap run, with `outer` = 2 x stride, the distance of
// one line to the next. Near the bottom of a plane the addresses lie past it, so they are formed
// on integers; a prefetch never faults.
inline void prefetch_fourtap_ahead(const uint8_t* outer_below, const uint8_t* d, ptrdiff_t outer) {
    const uintptr_t ahead = static_cast<uintptr_t>(kFourTapLinesAhead * outer);
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(outer_below) + ahead),
                 _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(d) + ahead),
                 _MM_HINT_T0);
}

// Method 3003's byte operations for its vectors (kernels/clamp_vectors.h), sixteen samples each.
struct ClampOps {
    static constexpr int kBytes = 16;
    using Narrower = ClampOps;
    using Bytes = ByteVector<16>;
    using Lanes = LaneVector<16>;

    static Bytes sub_saturated(Bytes a, Bytes b) {
        return reinterpret_cast<Bytes>(
            _mm_subs_epu8(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
    }
    static Bytes add_saturated(Bytes a, Bytes b) {
        return reinterpret_cast<Bytes>(
            _mm_adds_epu8(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
    }
    // pavgb rounds up: its result less the low bit of a ^ b.
    static Bytes average(Bytes a, Bytes b) {
        return reinterpret_cast<Bytes>(
                   _mm_avg_epu8(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b))) -
               ((a ^ b) & 1);
    }
    // clamp(s, 0, 2^14 - 1) / 64 is clamp(s >> 6, 0, 255): packus, then the even and the odd
    // bytes interleaved.
    static Bytes centre_bytes(Lanes even_sums, Lanes odd_sums) {
        const Lanes even_scaled = even_sums >> 6, odd_scaled = odd_sums >> 6;
        const __m128i packed = _mm_packus_epi16(reinterpret_cast<__m128i>(even_scaled),
                                                reinterpret_cast<__m128i>(odd_scaled));
        return reinterpret_cast<Bytes>(_mm_unpacklo_epi8(packed, _mm_srli_si128(packed, 8)));
    }
};

struct Steps {
    static constexpr const char* kName = "sse2";
    // Blocks are measured row by row across a stretch (sad16_row).
    static constexpr MeasureBy kMeasure = MeasureBy::kRows;
    // Cold planes are read faster with the walk's row prefetch hints.
    static constexpr bool kPrefetchRows = true;

    static inline void prefetch(const void* p) {
        _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
    }

    static inline void avg4(const uint8_t* a, const uint8_t* b, uint8_t* d) {
        store4(d, avg_truncating(load4(a), load4(b)));
    }

    static inline void avg8(const uint8_t* a, const uint8_t* b, uint8_t* d) {
        store8(d, avg_truncating(load8(a), load8(b)));
    }

    static inline void avg16(const uint8_t* a, const uint8_t* b, uint8_t* d) {
        store16(d, avg_truncating(load16(a), load16(b)));
    }

    // Groups are independent unless the destination overlaps a source; then a later
    // group may read what an earlier one wrote, so that case keeps one group at a time.
    static inline void avg16_run(const uint8_t* a, const uint8_t* b, uint8_t* d, int64_t groups) {
        const size_t bytes = static_cast<size_t>(groups) * 16;
        int64_t g = 0;
        if (!overlaps_sources(d, bytes, a, b)) {
            for (; g + 4 <= groups; g += 4, a += 64, b += 64, d += 64) {
                const __m128i r0 = avg_truncating(load16(a), load16(b));
                const __m128i r1 = avg_truncating(load16(a + 16), load16(b + 16));
                const __m128i r2 = avg_truncating(load16(a + 32), load16(b + 32));
                const __m128i r3 = avg_truncating(load16(a + 48), load16(b + 48));
                store16(d, r0);
                store16(d + 16, r1);
                store16(d + 32, r2);
                store16(d + 48, r3);
            }
        }
        for (; g < groups; ++g, a += 16, b += 16, d += 16) avg16(a, b, d);
    }

    static inline uint32_t sad16(const uint8_t* p, const uint8_t* q, uint32_t acc) {
        return acc + horizontal_sum(_mm_sad_epu8(load16(p), load16(q)));
    }

    // Method 3003's moving samples, sixteen at a time.
    static inline void clamp_moving_run(const ClampRows& r, int64_t words) {
        ClampVectors<ClampOps>::moving_run(r, words);
    }
    static inline void clamp_chroma_run(const ClampRows& r, int64_t words) {
        ClampVectors<ClampOps>::chroma_run(r, words);
    }

    // Two rows of sixteen: the measurement tests its threshold after each pair.
    static inline uint32_t sad16x2(const uint8_t* p0, const uint8_t* q0, const uint8_t* p1,
                                   const uint8_t* q1, uint32_t acc) {
        const __m128i s = _mm_add_epi64(_mm_sad_epu8(load16(p0), load16(q0)),
                                        _mm_sad_epu8(load16(p1), load16(q1)));
        return acc + horizontal_sum(s);
    }

    // sums[k] += the SAD of the sixteen samples at p + 16k and q + 16k, for k < blocks: four
    // blocks a step, their lane sums packed into one register (each lane sum < 2^32).
    static inline void sad16_row(const uint8_t* p, const uint8_t* q, int64_t blocks,
                                 uint32_t* sums) {
        int64_t k = 0;
        for (; k + 4 <= blocks; k += 4, p += 64, q += 64) sad16_row4(p, q, sums + k);
        for (; k < blocks; ++k, p += 16, q += 16) sums[k] = sad16(p, q, sums[k]);
    }

    static inline void sad16_row4(const uint8_t* p, const uint8_t* q, uint32_t* sums) {
        const __m128i s0 = _mm_sad_epu8(load16(p), load16(q));
        const __m128i s1 = _mm_sad_epu8(load16(p + 16), load16(q + 16));
        const __m128i s2 = _mm_sad_epu8(load16(p + 32), load16(q + 32));
        const __m128i s3 = _mm_sad_epu8(load16(p + 48), load16(q + 48));
        const __m128i u0 = _mm_or_si128(s0, _mm_slli_epi64(s1, 32));  // a0 b0 a1 b1
        const __m128i u1 = _mm_or_si128(s2, _mm_slli_epi64(s3, 32));  // c0 d0 c1 d1
        const __m128i t = _mm_add_epi32(_mm_unpacklo_epi64(u0, u1), _mm_unpackhi_epi64(u0, u1));
        __m128i* at = reinterpret_cast<__m128i*>(sums);
        _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), t));
    }

    // The kernel works one word of four samples at a time, each read before it is
    // written; sixteen at once gives the same bytes unless the destination overlaps a
    // source, and then the word order is kept.
    static inline void fourtap16(const uint8_t* a, const uint8_t* b, uint8_t* d, ptrdiff_t outer) {
        const uint8_t* oa = a - outer;
        const uint8_t* ob = b + outer;
        if (overlaps_sources(d, 16, a, b, oa, ob)) {
            for (int k = 0; k < 16; k += 4)
                store4(d + k,
                       fourtap_vector(load4(a + k), load4(b + k), load4(oa + k), load4(ob + k)));
            return;
        }
        store16(d, fourtap_vector(load16(a), load16(b), load16(oa), load16(ob)));
    }

    // `groups` 4-tap groups of sixteen along a row; one overlap test for the whole run,
    // then group by group in the kernel's order if the destination meets a source.
    static inline void fourtap16_run(const uint8_t* a, const uint8_t* b, uint8_t* d,
                                     ptrdiff_t outer, int64_t groups) {
        const uint8_t* oa = a - outer;
        const uint8_t* ob = b + outer;
        const size_t bytes = static_cast<size_t>(groups) * 16;
        if (overlaps_sources(d, bytes, a, b, oa, ob)) {
            for (int64_t g = 0; g < groups; ++g, a += 16, b += 16, d += 16)
                fourtap16(a, b, d, outer);
            return;
        }
        for (int64_t g = 0; g < groups; ++g, a += 16, b += 16, oa += 16, ob += 16, d += 16) {
            if ((g & 3) == 0) prefetch_fourtap_ahead(ob, d, outer);
            store16(d, fourtap_vector(load16(a), load16(b), load16(oa), load16(ob)));
        }
    }
};

}  // namespace
}  // namespace deint::sse2
