// SPDX-License-Identifier: BSD-2-Clause
// exports.cpp: the nine back-end-dependent exports, each bound once by the dynamic loader.
//
// Each name is a GNU indirect function: when the loader binds it, it calls the name's resolver,
// which returns the entry point of the back end that best_entry() picks for this processor. The
// choice is made in the resolvers and kept nowhere but in the loader's own relocations, so the
// library still has no mutable state and takes no lock. Every resolver asks the same best_entry(),
// which reads the same processor, so DeinterlaceSafe and the kernels all run one back end.
#include "backends/choose.h"
#include "backends/entries.h"
#include "deinterlace.h"

// The loader runs a resolver while it relocates, before any constructor (a sanitizer's
// included), so resolvers carry no instrumentation. 32-bit ARM's loader passes AT_HWCAP. The
// resolvers have C names (the ifunc attribute names them) and stay hidden like everything else.
#if defined(__clang__)
#define DEINT_NO_COVERAGE no_sanitize("coverage")
#else
#define DEINT_NO_COVERAGE no_sanitize_coverage
#endif
#define DEINT_RESOLVER \
    [[gnu::used]] __attribute__((no_sanitize("address", "undefined"), DEINT_NO_COVERAGE))
#if defined(__arm__)
#define DEINT_RESOLVER_PARAMETERS unsigned long hwcap
#define DEINT_HWCAP hwcap
#else
#define DEINT_RESOLVER_PARAMETERS
#define DEINT_HWCAP 0ul
#endif

#define DEINT_EXPORT(name, member)                                                      \
    extern "C" {                                                                        \
    DEINT_RESOLVER decltype(&name) deint_resolve_##name(DEINT_RESOLVER_PARAMETERS) {    \
        return deint::best_entry(deint::Carried{}, DEINT_HWCAP,                         \
                                 []<class I>() { return &deint::Entries<I>::member; }); \
    }                                                                                   \
    decltype(name) name __attribute__((ifunc("deint_resolve_" #name)));                 \
    }

DEINT_EXPORT(DeinterlaceSafe, deinterlace_safe)
DEINT_EXPORT(deint_bob, bob)
DEINT_EXPORT(Filter_Bob_1Row_8x, bob_1row_8x)
DEINT_EXPORT(Filter_Bob_1Row_16x, bob_1row_16x)
DEINT_EXPORT(Filter_Bob_Block_1Row_8, bob_block_1row_8)
DEINT_EXPORT(Filter_Bob_Block_1Row_16, bob_block_1row_16)
DEINT_EXPORT(Filter_Bob_Block_16x8, bob_block_16x8)
DEINT_EXPORT(CalcSAD, calc_sad)
DEINT_EXPORT(Filter_4Tap_Block_1Row_16, fourtap_block_1row_16)
