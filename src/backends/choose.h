// SPDX-License-Identifier: BSD-2-Clause
// choose.h: which back end of the build this processor runs best, from the processor itself.
#pragma once

#include "backends/isa.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace deint {

// Everything here reads the processor (or the hardware capabilities the kernel hands to the
// loader) and returns; nothing is stored. The loader's resolvers (frame/exports.cpp) call
// choose() before the library's relocations are all done, so these functions use no data that
// needs relocating and call nothing outside the library.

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

// Whether this machine runs back end `id`, which the build carries. A back end whose ISA is in
// the baseline of the file that asks (DEINT_ISA_*) always runs; the others ask the processor.
// `hwcap` is AT_HWCAP on 32-bit ARM, unused elsewhere.
[[gnu::always_inline]] inline bool usable(BackendId id, [[maybe_unused]] unsigned long hwcap) {
    switch (id) {
        case BackendId::kAvx2:
#if defined(DEINT_ISA_AVX2)
            return true;
#elif defined(__x86_64__)
            return x86_avx2_usable();
#else
            return false;
#endif
        case BackendId::kNeon:
#if defined(DEINT_ISA_NEON)
            return true;
#elif defined(__arm__)
            return (hwcap & kArmHwcapNeon) != 0;
#else
            return false;
#endif
        case BackendId::kSwar:   // plain C++
        case BackendId::kArmv6:  // carried only by builds whose baseline is ARMv6 or later
        case BackendId::kSse2:   // every x86-64 processor
            return true;
    }
    return false;
}

// The back ends this build carries, from the slowest to the fastest.
inline constexpr BackendId kCarried[] = {
    BackendId::kSwar,
#if defined(DEINT_CARRIES_ARMV6)
    BackendId::kArmv6,
#endif
#if defined(DEINT_CARRIES_NEON)
    BackendId::kNeon,
#endif
#if defined(DEINT_CARRIES_SSE2)
    BackendId::kSse2,
#endif
#if defined(DEINT_CARRIES_AVX2)
    BackendId::kAvx2,
#endif
};

// The fastest carried back end this machine runs. The library's exports all resolve through
// this one function, so every one of them runs the same back end.
[[gnu::always_inline]] inline BackendId choose(unsigned long hwcap) {
    for (auto k = sizeof kCarried / sizeof kCarried[0]; k > 1; --k)
        if (usable(kCarried[k - 1], hwcap)) return kCarried[k - 1];
    return BackendId::kSwar;
}

}  // namespace deint
