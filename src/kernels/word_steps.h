// word_steps.h: the 4-, 8- and 16-sample steps of every kernel, written once over word primitives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace deint {

// P supplies the word primitives (swar::Primitives, armv6::Primitives). Every step
// reads all of its source words before it writes its destination words, which is
// the group order the kernels promise when a destination overlaps a source.
template <class P>
struct WordSteps {
    using Primitives = P;
    static constexpr const char* kName = P::kName;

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

    // One word of the 4-tap interpolator: m = avg(inner rows), o = avg(outer rows),
    // clamp(5m - o, 0, 1023) >> 2. Even and odd bytes go through separate 16-bit-lane
    // passes so that 5m - o (-255..1275) never crosses into the neighbouring lane.
    static inline uint32_t fourtap_word(uint32_t above, uint32_t below, uint32_t outer_above,
                                        uint32_t outer_below) {
        const uint32_t m = P::uhadd8(above, below);
        const uint32_t o = P::uhadd8(outer_above, outer_below);
        const uint32_t m_even = P::uxtb16(m), m_odd = P::uxtb16_ror8(m);
        const uint32_t o_even = P::uxtb16(o), o_odd = P::uxtb16_ror8(o);
        // 5m fits a lane (at most 1275), so a plain word add of m and 4m is per-lane exact.
        const uint32_t t_even = P::usat16_10(P::ssub16(m_even + (m_even << 2), o_even));
        const uint32_t t_odd = P::usat16_10(P::ssub16(m_odd + (m_odd << 2), o_odd));
        return ((t_even >> 2) & 0x00FF00FFu) | ((t_odd << 6) & 0xFF00FF00u);
    }

    // Four words, one at a time, each read before it is written (the kernel's order).
    // outer = 2 x stride: the kept rows three frame rows above `above`'s line and below `below`'s.
    static inline void fourtap16(const uint8_t* a, const uint8_t* b, uint8_t* d, ptrdiff_t outer) {
        P::prefetch(a + 32);
        const uint8_t* outer_a = a - outer;
        const uint8_t* outer_b = b + outer;
        // Unrolled, so that every access is a base register plus a constant offset.
#pragma GCC unroll 4
        for (int k = 0; k < 16; k += 4) {
            const uint32_t w = fourtap_word(P::load(a + k), P::load(b + k), P::load(outer_a + k),
                                            P::load(outer_b + k));
            P::store(d + k, w);
        }
    }
};

}  // namespace deint
