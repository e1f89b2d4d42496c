// SPDX-License-Identifier: BSD-2-Clause
// clamp_words.h: method 3003's samples, a word of four at a time, over word primitives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/steps.h"

namespace deint {

// Internal linkage, as in kernels.h: each back end's file instantiates these for its own
// primitives.
namespace {

// P supplies the word primitives (swar::Primitives, armv6::Primitives). WordSteps<P> names
// these as its clamp steps.
template <WordPrimitives P>
struct ClampWords {
    static inline uint32_t absdiff(uint32_t a, uint32_t b) {
        return P::uqsub8(a, b) | P::uqsub8(b, a);
    }

    // Bytes 0 and 2 (kOdd false) or 1 and 3 (kOdd true) as two 16-bit lanes, and added to
    // `acc` lane by lane: on ARMv6 one uxtb16 or uxtab16 each, the odd bytes by its rotation.
    template <bool kOdd>
    static inline uint32_t lanes(uint32_t a) {
        if constexpr (kOdd)
            return P::uxtb16_odd(a);
        else
            return P::uxtb16(a);
    }
    template <bool kOdd>
    static inline uint32_t add_lanes(uint32_t acc, uint32_t a) {
        if constexpr (kOdd)
            return P::uxtab16_odd(acc, a);
        else
            return P::uxtab16(acc, a);
    }

    // The centre of a moving luma sample in two 16-bit lanes of bytes 0 and 2 (or 1 and 3):
    // 34 (c + e) - 2 (c3 + e3) + 22 t - 15 (t-2 + t+2) + 4 (t-4 + t+4), clamped to 0 .. 2^14 - 1,
    // then / 64, in bytes 0 and 2. The positive and the negative terms are summed apart (at most
    // 24990 and 8670, so no lane, not even a lane's product, carries into the next), then
    // subtracted as signed lanes.
    template <bool kOdd>
    static inline uint32_t high_frequency_lanes(uint32_t c3, uint32_t c, uint32_t e, uint32_t e3,
                                                uint32_t t4a, uint32_t t2a, uint32_t t0,
                                                uint32_t t2b, uint32_t t4b) {
        const uint32_t kept = add_lanes<kOdd>(lanes<kOdd>(c), e);
        const uint32_t outer = add_lanes<kOdd>(lanes<kOdd>(c3), e3);
        const uint32_t near = add_lanes<kOdd>(lanes<kOdd>(t2a), t2b);
        const uint32_t far = add_lanes<kOdd>(lanes<kOdd>(t4a), t4b);
        const uint32_t plus = P::mla(kept, 34, P::mla(lanes<kOdd>(t0), 22, far << 2));
        const uint32_t minus = (outer << 1) + near * 15;
        return (P::ssub16_usat14(plus, minus) >> 6) & 0x00FF00FFu;
    }

    static inline uint32_t high_frequency(uint32_t c3, uint32_t c, uint32_t e, uint32_t e3,
                                          uint32_t t4a, uint32_t t2a, uint32_t t0, uint32_t t2b,
                                          uint32_t t4b) {
        const uint32_t even = high_frequency_lanes<false>(c3, c, e, e3, t4a, t2a, t0, t2b, t4b);
        const uint32_t odd = high_frequency_lanes<true>(c3, c, e, e3, t4a, t2a, t0, t2b, t4b);
        return even | (odd << 8);
    }

    // `centre` clamped to [d - diff, d + diff] (saturated to 0..255), d = t the temporal
    // average. diff is the largest of half the temporal difference, half the kept rows'
    // differences from the reference, and the spatial check's term. That term is the smaller of
    // how far d lies outside the kept samples c and e and how far the missing rows two up and
    // two down rise above them (d above both) or fall below them (d below both); d between c
    // and e gives none. Each part is a saturating difference: only positive parts can pass the
    // other terms.
    static inline uint32_t clamp(uint32_t centre, uint32_t c, uint32_t e, uint32_t p, uint32_t pc,
                                 uint32_t pe, uint32_t n, uint32_t t2a, uint32_t d, uint32_t t2b) {
        uint32_t p_n_max, p_n_min;
        P::umaxmin8(p, n, p_n_max, p_n_min);
        const uint32_t temporal = P::uhsub8(p_n_max, p_n_min);  // |p - n| >> 1
        const uint32_t kept = P::uhadd8(absdiff(pc, c), absdiff(pe, e));
        uint32_t c_e_max, c_e_min;
        P::umaxmin8(c, e, c_e_max, c_e_min);
        const uint32_t outside = P::uqsub8(d, c_e_max) | P::uqsub8(c_e_min, d);
        const uint32_t rise = P::umax8(P::uqsub8(t2a, c), P::uqsub8(t2b, e));
        const uint32_t fall = P::umax8(P::uqsub8(c, t2a), P::uqsub8(e, t2b));
        const uint32_t spatial = P::umin8(outside, P::select_ge8(d, c_e_max, rise, fall));
        const uint32_t diff = P::umax8(P::umax8(temporal, kept), spatial);
        return P::umin8(P::umax8(centre, P::uqsub8(d, diff)), P::uqadd8(d, diff));
    }

    // `words` words of a moving luma line: the high-frequency centre, clamped.
    static inline void moving_run(const ClampRows& r, int64_t words) {
        for (ptrdiff_t k = 0; k < static_cast<ptrdiff_t>(4 * words); k += 4) {
            const uint32_t c = P::load(r.above + k), e = P::load(r.below + k);
            const uint32_t t2a = P::load(r.t_up2 + k), t0 = P::load(r.t + k);
            const uint32_t t2b = P::load(r.t_down2 + k);
            const uint32_t centre =
                high_frequency(P::load(r.above3 + k), c, e, P::load(r.below3 + k),
                               P::load(r.t_up4 + k), t2a, t0, t2b, P::load(r.t_down4 + k));
            const uint32_t out = clamp(centre, c, e, P::load(r.ref + k), P::load(r.ref_above + k),
                                       P::load(r.ref_below + k), P::load(r.n + k), t2a, t0, t2b);
            P::store(r.dst + k, out);
        }
    }

    // `words` words of a chroma line: the line average, clamped.
    static inline void chroma_run(const ClampRows& r, int64_t words) {
        for (ptrdiff_t k = 0; k < static_cast<ptrdiff_t>(4 * words); k += 4) {
            const uint32_t c = P::load(r.above + k), e = P::load(r.below + k);
            const uint32_t out =
                clamp(P::uhadd8(c, e), c, e, P::load(r.ref + k), P::load(r.ref_above + k),
                      P::load(r.ref_below + k), P::load(r.n + k), P::load(r.t_up2 + k),
                      P::load(r.t + k), P::load(r.t_down2 + k));
            P::store(r.dst + k, out);
        }
    }
};

}  // namespace
}  // namespace deint
