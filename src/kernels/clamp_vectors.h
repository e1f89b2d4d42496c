// SPDX-License-Identifier: BSD-2-Clause
// clamp_vectors.h: method 3003's samples for the vector back ends, in the compiler's vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/clamp_words.h"

namespace deint {
// Internal linkage: each vector back end's file compiles these for its own ISA (SSE2, AVX2,
// NEON), and no copy may stand in for another's.
namespace {

// The compiler's vector of `bytes` bytes of T (written out per size: GCC drops a vector_size that
// depends on a template parameter when the type reaches __builtin_convertvector).
template <class T, int bytes>
struct VectorOf;
template <>
struct VectorOf<uint8_t, 8> {
    using type = uint8_t __attribute__((vector_size(8)));
};
template <>
struct VectorOf<uint8_t, 16> {
    using type = uint8_t __attribute__((vector_size(16)));
};
template <>
struct VectorOf<uint8_t, 32> {
    using type = uint8_t __attribute__((vector_size(32)));
};
template <>
struct VectorOf<int16_t, 16> {
    using type = int16_t __attribute__((vector_size(16)));
};
template <>
struct VectorOf<int16_t, 32> {
    using type = int16_t __attribute__((vector_size(32)));
};

// The same bytes as ClampWords, kBytes samples at a time (16 or 32) in the compiler's generic
// vectors, which each back end's ISA flags turn into its own instructions. Only integer
// operations, each exact per lane. The high-frequency sums are taken in two halves of kBytes / 2
// 16-bit lanes, so that every vector is kBytes wide: a back end picks the width its registers
// hold (kVectorBytes), and no vector crosses a call in a register the ABI lacks.
template <int kBytes>
struct ClampVectors {
    static_assert(kBytes == 16 || kBytes == 32);
    using Bytes = typename VectorOf<uint8_t, kBytes>::type;
    using Half = typename VectorOf<uint8_t, kBytes / 2>::type;
    using Lanes = typename VectorOf<int16_t, kBytes>::type;

    static void moving_run(const ClampRows& r, int64_t words) {
        run<false>(r, 0, static_cast<ptrdiff_t>(4 * words));
    }
    static void chroma_run(const ClampRows& r, int64_t words) {
        run<true>(r, 0, static_cast<ptrdiff_t>(4 * words));
    }

    // Samples k .. end - 1 (end - k a multiple of 4) in vectors of kBytes; the rest by the
    // narrower form, and below sixteen through copies of the rows.
    template <bool kChroma>
    static void run(const ClampRows& r, ptrdiff_t k, ptrdiff_t end) {
        for (; k + kBytes <= end; k += kBytes) vector<kChroma>(r, k);
        if (k == end) return;
        if constexpr (kBytes > 16) {
            ClampVectors<16>::template run<kChroma>(r, k, end);
        } else {
            staged_rest<kChroma>(r, k, end);
        }
    }

private:
    static Bytes load(const uint8_t* p) {
        Bytes v;
        std::memcpy(&v, p, kBytes);
        return v;
    }
    static Lanes load_lanes(const uint8_t* p) {
        Half v;
        std::memcpy(&v, p, kBytes / 2);
        return __builtin_convertvector(v, Lanes);
    }

    // Selections the compiler turns into its ISA's unsigned minimum and maximum (pminub, umin).
    static Bytes min(Bytes a, Bytes b) { return a < b ? a : b; }
    static Bytes max(Bytes a, Bytes b) { return a < b ? b : a; }
    static Bytes sub_saturated(Bytes a, Bytes b) { return a - min(a, b); }
    static Bytes add_saturated(Bytes a, Bytes b) { return a + min(b, ~a); }
    static Bytes average(Bytes a, Bytes b) { return (a & b) + ((a ^ b) >> 1); }
    static Bytes absdiff(Bytes a, Bytes b) { return max(a, b) - min(a, b); }

    // ClampWords::high_frequency_lanes for kBytes / 2 samples from offset k into `out`.
    static void high_frequency_half(const ClampRows& r, ptrdiff_t k, uint8_t* out) {
        Lanes s = 34 * (load_lanes(r.above + k) + load_lanes(r.below + k)) -
                  2 * (load_lanes(r.above3 + k) + load_lanes(r.below3 + k)) +
                  22 * load_lanes(r.t + k) -
                  15 * (load_lanes(r.t_up2 + k) + load_lanes(r.t_down2 + k)) +
                  4 * (load_lanes(r.t_up4 + k) + load_lanes(r.t_down4 + k));
        const Lanes zero = {}, top = zero + 16383;
        s = s > zero ? s : zero;
        s = s < top ? s : top;
        const Half bytes = __builtin_convertvector(s >> 6, Half);
        std::memcpy(out, &bytes, kBytes / 2);
    }

    // ClampWords::clamp.
    static Bytes clamp(Bytes centre, Bytes c, Bytes e, Bytes p, Bytes pc, Bytes pe, Bytes n,
                       Bytes t2a, Bytes d, Bytes t2b) {
        const Bytes temporal = absdiff(p, n) >> 1;
        const Bytes kept = average(absdiff(pc, c), absdiff(pe, e));
        const Bytes up = min(min(sub_saturated(d, c), sub_saturated(d, e)),
                             max(sub_saturated(t2a, c), sub_saturated(t2b, e)));
        const Bytes down = min(min(sub_saturated(c, d), sub_saturated(e, d)),
                               max(sub_saturated(c, t2a), sub_saturated(e, t2b)));
        const Bytes diff = max(max(temporal, kept), max(up, down));
        return min(max(centre, sub_saturated(d, diff)), add_saturated(d, diff));
    }

    // kBytes samples from offset k: the chroma line average or the luma high-frequency centre,
    // clamped. Every source is read before `dst` is written.
    template <bool kChroma>
    static void vector(const ClampRows& r, ptrdiff_t k) {
        const Bytes c = load(r.above + k), e = load(r.below + k);
        Bytes centre;
        if constexpr (kChroma) {
            centre = average(c, e);
        } else {
            alignas(kBytes) uint8_t out[kBytes];
            high_frequency_half(r, k, out);
            high_frequency_half(r, k + kBytes / 2, out + kBytes / 2);
            centre = load(out);
        }
        const Bytes v =
            clamp(centre, c, e, load(r.ref + k), load(r.ref_above + k), load(r.ref_below + k),
                  load(r.n + k), load(r.t_up2 + k), load(r.t + k), load(r.t_down2 + k));
        std::memcpy(r.dst + k, &v, kBytes);
    }

    // Fewer than sixteen samples from k to end, through copies of their rows.
    template <bool kChroma>
    static void staged_rest(const ClampRows& r, ptrdiff_t k, ptrdiff_t end) {
        const auto rest = static_cast<size_t>(end - k);
        // Only the first `rest` bytes of each row are set and stored: the other lanes are
        // computed and dropped (zeroing them would call memset, which the library does not
        // import).
        alignas(kBytes) uint8_t staged[14][kBytes];
        const uint8_t* const sources[13] = {r.above3,    r.above,     r.below,  r.below3, r.ref,
                                            r.ref_above, r.ref_below, r.n,      r.t_up4,  r.t_up2,
                                            r.t,         r.t_down2,   r.t_down4};
        for (int s = 0; s < 13; ++s) std::memcpy(staged[s], sources[s] + k, rest);
        const ClampRows copy{staged[0],  staged[1],  staged[2],  staged[3], staged[4],
                             staged[5],  staged[6],  staged[7],  staged[8], staged[9],
                             staged[10], staged[11], staged[12], staged[13]};
        vector<kChroma>(copy, 0);
        std::memcpy(r.dst + k, staged[13], rest);
    }
};

// The clamp's vector width on back end S: its kVectorBytes where it sets one, else sixteen.
template <class S>
constexpr int clamp_vector_bytes() {
    if constexpr (requires { S::kVectorBytes; })
        return S::kVectorBytes;
    else
        return 16;
}

template <class S>
using ClampVectorsFor = ClampVectors<clamp_vector_bytes<S>()>;

}  // namespace
}  // namespace deint
