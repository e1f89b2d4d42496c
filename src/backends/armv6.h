// SPDX-License-Identifier: BSD-2-Clause
// armv6.h: word primitives on the ARMv6 media instructions, with four-word ldm/stm block moves.
#pragma once

// The media instructions exist from ARMv6 on, in ARM state and in Thumb-2 (ARMv7), which is
// what the feature macro says; ARMv6 Thumb-1 lacks them.
#include "backends/isa.h"

#if defined(DEINT_ISA_ARMV6)

#include <arm_acle.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace deint::armv6 {

// The same interface and the same bits as swar::Primitives; each operation is one instruction.
struct Primitives {
    static constexpr const char* kName = "armv6";

    struct Quad {
        uint32_t w[4];
    };

    // Single aligned words: the compiler emits plain ldr/str for these.
    static inline uint32_t load(const uint8_t* p) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    }
    static inline void store(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }
    // A word, then `p` stepped by `step` bytes: in ARM state one post-indexed ldr or str, so that
    // a walk down a column needs no register per row offset (GCC forms these only for constant
    // steps). Thumb-2 (an ARMv7 build of this back end) has no register post-indexing.
    static inline uint32_t load_step(const uint8_t*& p, ptrdiff_t step) {
        uint32_t w;
#if defined(__thumb__)
        w = load(p);
        p += step;
#else
        asm("ldr %[w], [%[p]], %[step]"
            : [w] "=r"(w), [p] "+r"(p)
            : [step] "r"(step), "m"(*reinterpret_cast<const Word*>(p)));
#endif
        return w;
    }
    static inline void store_step(uint8_t*& p, ptrdiff_t step, uint32_t w) {
#if defined(__thumb__)
        store(p, w);
        p += step;
#else
        asm("str %[w], [%[p]], %[step]"
            : "=m"(*reinterpret_cast<Word*>(p)), [p] "+r"(p)
            : [step] "r"(step), [w] "r"(w));
#endif
    }

    // Sixteen samples as four aligned words in one ldm/stm. GCC does not form these
    // from four word loads in C, so the block move is written out; ldm fills its
    // register list in ascending register order, hence explicit register variables.
    // Two register sets let two quads be live at once (set 0 for the first operand
    // and the result, set 1 for the second operand) without moves between them.
    // The `_advance` forms use the write-back form and step `p` past the 16 bytes.
    template <int Set = 0>
    static inline Quad load4(const uint8_t* p) {
        return ldm<Set, false>(p);
    }
    template <int Set = 0>
    static inline Quad load4_advance(const uint8_t*& p) {
        return ldm<Set, true>(p);
    }
    static inline void store4(uint8_t* p, const Quad& q) { stm<false>(p, q); }
    static inline void store4_advance(uint8_t*& p, const Quad& q) { stm<true>(p, q); }

    static inline uint32_t uhadd8(uint32_t a, uint32_t b) { return __uhadd8(a, b); }
    static inline uint32_t usada8(uint32_t a, uint32_t b, uint32_t acc) {
        return __usada8(a, b, acc);
    }
    static inline uint32_t uhsub8(uint32_t a, uint32_t b) { return __uhsub8(a, b); }
    static inline uint32_t shadd8(uint32_t a, uint32_t b) {
        return static_cast<uint32_t>(__shadd8(static_cast<int8x4_t>(a), static_cast<int8x4_t>(b)));
    }
    static inline uint32_t qadd8(uint32_t a, uint32_t b) {
        return static_cast<uint32_t>(__qadd8(static_cast<int8x4_t>(a), static_cast<int8x4_t>(b)));
    }

    static inline uint32_t uqsub8(uint32_t a, uint32_t b) { return __uqsub8(a, b); }
    static inline uint32_t uqadd8(uint32_t a, uint32_t b) { return __uqadd8(a, b); }
    // usub8 sets the GE flag of each lane where a >= b, sel takes those lanes from its first
    // operand: one asm, so that nothing between the two can change the flags.
    static inline uint32_t umax8(uint32_t a, uint32_t b) {
        uint32_t r;
        asm("usub8 %[r], %[a], %[b]\n\tsel %[r], %[a], %[b]"
            : [r] "=&r"(r)
            : [a] "r"(a), [b] "r"(b)
            : "cc");
        return r;
    }
    static inline uint32_t umin8(uint32_t a, uint32_t b) {
        uint32_t r;
        asm("usub8 %[r], %[a], %[b]\n\tsel %[r], %[b], %[a]"
            : [r] "=&r"(r)
            : [a] "r"(a), [b] "r"(b)
            : "cc");
        return r;
    }
    static inline uint32_t uxtb16(uint32_t a) { return __uxtb16(a); }
    static inline uint32_t uxtab16(uint32_t acc, uint32_t a) { return __uxtab16(acc, a); }
    // The same of bytes 1 and 3: the operand rotated by 8 within the instruction (GCC does not
    // fold a shift or rotation into these builtins).
    static inline uint32_t uxtb16_odd(uint32_t a) {
        uint32_t r;
        asm("uxtb16 %[r], %[a], ror #8" : [r] "=r"(r) : [a] "r"(a));
        return r;
    }
    static inline uint32_t uxtab16_odd(uint32_t acc, uint32_t a) {
        uint32_t r;
        asm("uxtab16 %[r], %[acc], %[a], ror #8" : [r] "=r"(r) : [acc] "r"(acc), [a] "r"(a));
        return r;
    }
    // a * b + acc in one mla (GCC spells a multiplication by a constant as shifts and adds).
    static inline uint32_t mla(uint32_t a, uint32_t b, uint32_t acc) {
        uint32_t r;
        asm("mla %[r], %[a], %[b], %[acc]" : [r] "=r"(r) : [a] "r"(a), [b] "r"(b), [acc] "r"(acc));
        return r;
    }
    // Per byte a >= b ? x : y: usub8 sets the flags, sel takes the lanes.
    static inline uint32_t select_ge8(uint32_t a, uint32_t b, uint32_t x, uint32_t y) {
        uint32_t r;
        asm("usub8 %[r], %[a], %[b]\n\tsel %[r], %[x], %[y]"
            : [r] "=&r"(r)
            : [a] "r"(a), [b] "r"(b), [x] "r"(x), [y] "r"(y)
            : "cc");
        return r;
    }
    // Per byte max(a, b) and min(a, b) from one usub8.
    static inline void umaxmin8(uint32_t a, uint32_t b, uint32_t& max, uint32_t& min) {
        asm("usub8 %[max], %[a], %[b]\n\tsel %[max], %[a], %[b]\n\tsel %[min], %[b], %[a]"
            : [max] "=&r"(max), [min] "=r"(min)
            : [a] "r"(a), [b] "r"(b)
            : "cc");
    }
    static inline uint32_t ssub16_usat14(uint32_t a, uint32_t b) {
        return static_cast<uint32_t>(
            __usat16(__ssub16(static_cast<int16x2_t>(a), static_cast<int16x2_t>(b)), 14));
    }

    // pld: a hint only, never a fault, so a prefetch past the plane is harmless.
    static inline void prefetch(const void* p) { __builtin_prefetch(p); }

private:
    // The "memory" clobber is not needed: the asm names the 16 bytes it reads or writes
    // through a memory operand, so the compiler orders it against other accesses to them.
    struct Block {
        uint8_t b[16];
    };
    struct Word {
        uint8_t b[4];
    };

    template <int Set, bool Advance, class Ptr>
    static inline Quad ldm(Ptr& p) {
        static_assert(Set == 0 || Set == 1, "two register sets");
        const Block& src = *reinterpret_cast<const Block*>(p);
        // One load into the four registers named; the two sets differ only in those names.
#define DEINT_ARMV6_LDM(R0, R1, R2, R3)                                               \
    register uint32_t w0 asm(R0);                                                     \
    register uint32_t w1 asm(R1);                                                     \
    register uint32_t w2 asm(R2);                                                     \
    register uint32_t w3 asm(R3);                                                     \
    if constexpr (Advance)                                                            \
        asm("ldm %[p]!, {%[w0], %[w1], %[w2], %[w3]}"                                 \
            : [w0] "=r"(w0), [w1] "=r"(w1), [w2] "=r"(w2), [w3] "=r"(w3), [p] "+r"(p) \
            : "m"(src));                                                              \
    else                                                                              \
        asm("ldm %[p], {%[w0], %[w1], %[w2], %[w3]}"                                  \
            : [w0] "=r"(w0), [w1] "=r"(w1), [w2] "=r"(w2), [w3] "=r"(w3)              \
            : [p] "r"(p), "m"(src));                                                  \
    return Quad{{w0, w1, w2, w3}};
        if constexpr (Set == 0) {
            DEINT_ARMV6_LDM("r4", "r5", "r6", "r7")
        } else {
            DEINT_ARMV6_LDM("r8", "r9", "r10", "r12")
        }
#undef DEINT_ARMV6_LDM
    }

    template <bool Advance>
    static inline void stm(uint8_t*& p, const Quad& q) {
        Block& dst = *reinterpret_cast<Block*>(p);
        register uint32_t w0 asm("r4") = q.w[0];
        register uint32_t w1 asm("r5") = q.w[1];
        register uint32_t w2 asm("r6") = q.w[2];
        register uint32_t w3 asm("r7") = q.w[3];
        if constexpr (Advance)
            asm("stm %[p]!, {%[w0], %[w1], %[w2], %[w3]}"
                : "=m"(dst), [p] "+r"(p)
                : [w0] "r"(w0), [w1] "r"(w1), [w2] "r"(w2), [w3] "r"(w3));
        else
            asm("stm %[p], {%[w0], %[w1], %[w2], %[w3]}"
                : "=m"(dst)
                : [p] "r"(p), [w0] "r"(w0), [w1] "r"(w1), [w2] "r"(w2), [w3] "r"(w3));
    }
};

}  // namespace deint::armv6

#endif  // DEINT_ISA_ARMV6
