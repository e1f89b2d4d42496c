// SPDX-License-Identifier: BSD-2-Clause
// clamp_vectors.h: method 3003's samples for the vector back ends, in the compiler's vectors over
// a back end's byte operations.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/steps.h"

namespace deint {
// Internal linkage: each vector back end's file compiles these for its own ISA (SSE2, AVX2,
// NEON), and no copy may stand in for another's.
namespace {

// The compiler's vector of `bytes` bytes of T (written out per size: GCC drops a vector_size that
// depends on a template parameter in some builtins).
template <class T, int bytes>
struct VectorOf;
template <>
struct VectorOf<uint8_t, 16> {
    using type = uint8_t __attribute__((vector_size(16)));
};
template <>
struct VectorOf<uint8_t, 32> {
    using type = uint8_t __attribute__((vector_size(32)));
};
template <>
struct VectorOf<uint16_t, 16> {
    using type = uint16_t __attribute__((vector_size(16)));
};
template <>
struct VectorOf<uint16_t, 32> {
    using type = uint16_t __attribute__((vector_size(32)));
};
template <>
struct VectorOf<int16_t, 16> {
    using type = int16_t __attribute__((vector_size(16)));
};
template <>
struct VectorOf<int16_t, 32> {
    using type = int16_t __attribute__((vector_size(32)));
};

template <int kBytes>
using ByteVector = typename VectorOf<uint8_t, kBytes>::type;
template <int kBytes>
using LaneVector = typename VectorOf<int16_t, kBytes>::type;

// The byte operations a vector back end supplies for ClampVectors, kBytes (16 or 32) samples
// at a time, each exact per lane: the compiler does not find the ISA's saturating and halving
// byte operations in their generic spelling, nor its saturating narrowing. `Narrower` serves
// the samples past the last whole vector (itself at sixteen).
template <class V>
concept ClampVectorOps = requires(ByteVector<V::kBytes> a, LaneVector<V::kBytes> sums) {
    requires V::kBytes == 16 || V::kBytes == 32;
    requires V::Narrower::kBytes == 16;
    { V::sub_saturated(a, a) } -> std::same_as<ByteVector<V::kBytes>>;  // a - b, at least 0
    { V::add_saturated(a, a) } -> std::same_as<ByteVector<V::kBytes>>;  // a + b, at most 255
    { V::average(a, a) } -> std::same_as<ByteVector<V::kBytes>>;        // (a + b) >> 1
    // The 16-bit sums of the even and the odd samples, each clamp(s >> 6, 0, 255), as bytes in
    // sample order.
    { V::centre_bytes(sums, sums) } -> std::same_as<ByteVector<V::kBytes>>;
};

// The same bytes as ClampWords, V::kBytes samples at a time (16 or 32) in the compiler's
// generic vectors, which each back end's ISA flags turn into its own instructions, over the
// back end's own byte operations V where the generic spelling would not find them. Only integer
// operations, each exact per lane. The high-frequency sums are taken in 16-bit lanes of the
// even and the odd samples, as in the words, so that every vector is kBytes wide: a back end
// picks the width its registers hold, and no vector crosses a call in a register the ABI lacks.
template <ClampVectorOps V>
struct ClampVectors {
    static constexpr int kBytes = V::kBytes;
    using Bytes = ByteVector<kBytes>;
    using Wide = typename VectorOf<uint16_t, kBytes>::type;
    using Lanes = LaneVector<kBytes>;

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
            ClampVectors<typename V::Narrower>::template run<kChroma>(r, k, end);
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

    // Selections the compiler turns into its ISA's unsigned minimum and maximum (pminub, umin).
    static Bytes min(Bytes a, Bytes b) { return a < b ? a : b; }
    static Bytes max(Bytes a, Bytes b) { return a < b ? b : a; }
    static Bytes absdiff(Bytes a, Bytes b) { return max(a, b) - min(a, b); }

    // The even and the odd samples of a row from offset k, in 16-bit lanes.
    static Lanes even(Bytes v) { return reinterpret_cast<Lanes>(reinterpret_cast<Wide>(v) & 0xFF); }
    static Lanes odd(Bytes v) { return reinterpret_cast<Lanes>(reinterpret_cast<Wide>(v) >> 8); }

    // ClampWords::high_frequency_lanes on the lanes of one parity, before its clamp and its / 64.
    static Lanes high_frequency_sums(Lanes c3, Lanes c, Lanes e, Lanes e3, Lanes t4a, Lanes t2a,
                                     Lanes t0, Lanes t2b, Lanes t4b) {
        return 34 * (c + e) - 2 * (c3 + e3) + 22 * t0 - 15 * (t2a + t2b) + 4 * (t4a + t4b);
    }

    // ClampWords::high_frequency.
    static Bytes high_frequency(Bytes c3, Bytes c, Bytes e, Bytes e3, Bytes t4a, Bytes t2a,
                                Bytes t0, Bytes t2b, Bytes t4b) {
        return V::centre_bytes(high_frequency_sums(even(c3), even(c), even(e), even(e3), even(t4a),
                                                   even(t2a), even(t0), even(t2b), even(t4b)),
                               high_frequency_sums(odd(c3), odd(c), odd(e), odd(e3), odd(t4a),
                                                   odd(t2a), odd(t0), odd(t2b), odd(t4b)));
    }

    // ClampWords::clamp.
    static Bytes clamp(Bytes centre, Bytes c, Bytes e, Bytes p, Bytes pc, Bytes pe, Bytes n,
                       Bytes t2a, Bytes d, Bytes t2b) {
        const Bytes temporal = absdiff(p, n) >> 1;
        const Bytes kept = V::average(absdiff(pc, c), absdiff(pe, e));
        const Bytes up = min(V::sub_saturated(d, max(c, e)),
                             max(V::sub_saturated(t2a, c), V::sub_saturated(t2b, e)));
        const Bytes down = min(V::sub_saturated(min(c, e), d),
                               max(V::sub_saturated(c, t2a), V::sub_saturated(e, t2b)));
        const Bytes diff = max(max(temporal, kept), max(up, down));
        return min(max(centre, V::sub_saturated(d, diff)), V::add_saturated(d, diff));
    }

    // kBytes samples from offset k: the chroma line average or the luma high-frequency centre,
    // clamped. Every source is read before `dst` is written.
    template <bool kChroma>
    static void vector(const ClampRows& r, ptrdiff_t k) {
        const Bytes c = load(r.above + k), e = load(r.below + k);
        const Bytes t2a = load(r.t_up2 + k), t0 = load(r.t + k), t2b = load(r.t_down2 + k);
        Bytes centre;
        if constexpr (kChroma) {
            centre = V::average(c, e);
        } else {
            centre = high_frequency(load(r.above3 + k), c, e, load(r.below3 + k), load(r.t_up4 + k),
                                    t2a, t0, t2b, load(r.t_down4 + k));
        }
        const Bytes v = clamp(centre, c, e, load(r.ref + k), load(r.ref_above + k),
                              load(r.ref_below + k), load(r.n + k), t2a, t0, t2b);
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

}  // namespace
}  // namespace deint
