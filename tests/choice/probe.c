/* SPDX-License-Identifier: BSD-2-Clause */
/* probe.c: prints where the loader bound each back-end-dependent export, and the back end that
 * this machine should get, found from the processor independently of the library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "deinterlace.h"

#if defined(__arm__)
#include <sys/auxv.h>
#endif

/* The best back end the build carries that this machine runs: x86-64 AVX2 needs the
 * instructions and the OS's YMM state (libgcc's own check); 32-bit ARM NEON needs HWCAP_NEON. */
static const char* expected_backend(void) {
#if defined(__x86_64__)
#if defined(DEINT_CARRIES_AVX2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return "avx2";
#endif
    return "sse2";
#elif defined(__aarch64__)
    return "neon";
#elif defined(__arm__)
#if defined(DEINT_CARRIES_NEON)
    if ((getauxval(AT_HWCAP) & (1ul << 12)) != 0) return "neon";
#endif
#if defined(DEINT_CARRIES_ARMV6)
    return "armv6";
#endif
    return "swar";
#else
    return "swar";
#endif
}

/* The loader's binding of each export, as this program's relocations hold it. */
static void (*const kBound[])(void) = {
    (void (*)(void))DeinterlaceSafe,           (void (*)(void))deint_bob,
    (void (*)(void))Filter_Bob_1Row_8x,        (void (*)(void))Filter_Bob_1Row_16x,
    (void (*)(void))Filter_Bob_Block_1Row_8,   (void (*)(void))Filter_Bob_Block_1Row_16,
    (void (*)(void))Filter_Bob_Block_16x8,     (void (*)(void))CalcSAD,
    (void (*)(void))Filter_4Tap_Block_1Row_16,
};
static const char* const kNames[] = {
    "DeinterlaceSafe",           "deint_bob",
    "Filter_Bob_1Row_8x",        "Filter_Bob_1Row_16x",
    "Filter_Bob_Block_1Row_8",   "Filter_Bob_Block_1Row_16",
    "Filter_Bob_Block_16x8",     "CalcSAD",
    "Filter_4Tap_Block_1Row_16",
};

int main(void) {
    const char* expected = expected_backend();
    const char* forced = getenv("DEINT_EXPECT_BACKEND");
    if (forced != NULL && forced[0] != '\0' && strcmp(forced, expected) != 0) {
        fprintf(stderr, "probe: DEINT_EXPECT_BACKEND is %s but this machine's best is %s\n", forced,
                expected);
        return 1;
    }
    printf("expected %s\n", expected);
    for (size_t k = 0; k < sizeof kNames / sizeof kNames[0]; ++k) {
        void* bound = (void*)(uintptr_t)kBound[k];
        void* looked_up = dlsym(RTLD_DEFAULT, kNames[k]);
        Dl_info info;
        if (dladdr(bound, &info) == 0 || info.dli_fbase == NULL) {
            fprintf(stderr, "probe: %s is not in a loaded object\n", kNames[k]);
            return 1;
        }
        if (looked_up != bound) {
            fprintf(stderr, "probe: %s bound to %p, dlsym gives %p\n", kNames[k], bound, looked_up);
            return 1;
        }
        uintptr_t offset = (uintptr_t)bound - (uintptr_t)info.dli_fbase;
#if defined(__arm__)
        offset &= ~(uintptr_t)1; /* bit 0 of a Thumb function's address is the state, not code */
#endif
        printf("%s %lx %s\n", kNames[k], (unsigned long)offset, info.dli_fname);
    }
    return 0;
}
