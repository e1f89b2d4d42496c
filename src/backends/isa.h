// SPDX-License-Identifier: BSD-2-Clause
// isa.h: the compile-time facts of each instruction set, and the back ends a build carries.
#pragma once

// One gating scheme for every back end. Two kinds of facts:
//
// - DEINT_ISA_<NAME>: the translation unit being compiled may use the instruction set, from
//   the compiler's own feature macros (the file's flags). A back end's header compiles only
//   where its fact holds.
// - DEINT_CARRIES_<NAME>: the build compiles that back end (its file with its own flags) into
//   the library. Set by the build (cmake/backends.cmake) for every source of the library. The
//   portable back end, swar, is always carried.
//
// A back end that the build carries but whose instruction set is not in the baseline flags
// (DEINT_CARRIES_X without DEINT_ISA_X in the file that chooses) runs only where the processor
// says it can (backends/choose.h).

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

// One tag type per back end: the name under which its entry points are instantiated
// (Entries<isa::sse2>), so that each back end's code carries its ISA in its symbol names.
namespace isa {
struct swar;
struct armv6;
struct neon;
struct sse2;
struct avx2;
}  // namespace isa

// The back ends as values, for the load-time choice and the tests that check it.
enum class BackendId { kSwar, kArmv6, kNeon, kSse2, kAvx2 };

}  // namespace deint
