// SPDX-License-Identifier: BSD-2-Clause
// isa.h: the facts of each instruction set: whether a file may use it, whether this processor
// runs it.
#pragma once

#if defined(__x86_64__)
#include <cpuid.h>
#endif

// One gating scheme for every back end. Two kinds of facts:
//
// - DEINT_ISA_<NAME>: the translation unit being compiled may use the instruction set, from
//   the compiler's own feature macros (the file's flags). A back end's header compiles only
//   where its fact holds.
// - isa::<name>::usable(hwcap): whether this processor runs the back end. One whose instruction
//   set is in the baseline of the file that asks (DEINT_ISA_<NAME>) always runs; the others ask
//   the processor.
//
// Which back ends a build carries is one list, DEINT_BACKENDS (backends/choose.h).

// The ARMv6 media instructions (uhadd8, usada8, ...): ARMv6 and later, in ARM state or
// Thumb-2; ARMv6 Thumb-1 lacks them.
#if defined(__ARM_FEATURE_SIMD32)
#define DEINT_ISA_ARMV6 1
#endif

// Advanced SIMD: ARMv7-A with -mfpu=neon, and every AArch64 target.
#if defined(__ARM_NEON)
#define DEINT_ISA_NEON 1
#endif

// SSE2 is part of every x86-64 processor.
#if defined(__x86_64__) && defined(__SSE2__)
#define DEINT_ISA_SSE2 1
#endif

#if defined(__x86_64__) && defined(__AVX2__)
#define DEINT_ISA_AVX2 1
#endif

namespace deint {

#if defined(__x86_64__)
// AVX2 needs the instructions (CPUID leaf 7, EBX bit 5), AVX (leaf 1, ECX bit 28) and an
// operating system that saves the YMM registers: OSXSAVE (leaf 1, ECX bit 27) and the SSE and
// AVX state bits (1 and 2) of XCR0, read by xgetbv.
[[gnu::always_inline]] inline bool x86_avx2_usable() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
    unsigned xcr0_low = 0, xcr0_high = 0;
    asm volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 0x6u) != 0x6u) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & bit_AVX2) != 0;
}
#endif

// HWCAP_NEON of the 32-bit ARM Linux kernel (asm/hwcap.h): the AT_HWCAP bit of Advanced SIMD.
inline constexpr unsigned long kArmHwcapNeon = 1ul << 12;

// One tag type per back end: the name under which its entry points are instantiated
// (Entries<isa::sse2>), so that each back end's code carries its ISA in its symbol names, and
// whether this machine runs it. `hwcap` is AT_HWCAP on 32-bit ARM, unused elsewhere. The
// loader's resolvers (backends/exports.cpp) ask before the library's relocations are all done,
// so usable() reads the processor and returns: it stores nothing, uses no data that needs
// relocating and calls nothing outside the library.
namespace isa {

struct swar {  // plain C++
    [[gnu::always_inline]] static bool usable(unsigned long) { return true; }
};

struct armv6 {  // carried only by builds whose baseline is ARMv6 or later
    [[gnu::always_inline]] static bool usable(unsigned long) { return true; }
};

struct neon {
    [[gnu::always_inline]] static bool usable([[maybe_unused]] unsigned long hwcap) {
#if defined(DEINT_ISA_NEON)
        return true;
#elif defined(__arm__)
        return (hwcap & kArmHwcapNeon) != 0;
#else
        return false;
#endif
    }
};

struct sse2 {  // every x86-64 processor
    [[gnu::always_inline]] static bool usable(unsigned long) { return true; }
};

struct avx2 {
    [[gnu::always_inline]] static bool usable(unsigned long) {
#if defined(DEINT_ISA_AVX2)
        return true;
#elif defined(__x86_64__)
        return x86_avx2_usable();
#else
        return false;
#endif
    }
};

}  // namespace isa
}  // namespace deint
