// native.h: the back end this build runs, chosen at compile time from the target's features.
#pragma once

// x86-64: AVX2 when the whole build targets it (-march=x86-64-v3 or DEINT_X86_AVX2),
// otherwise the SSE2 baseline that every x86-64 processor has.
#if defined(__AVX2__)
#include "backends/avx2.h"
namespace deint {
using NativeSteps = avx2::Steps;
}  // namespace deint
#elif defined(__SSE2__)
#include "backends/sse2.h"
namespace deint {
using NativeSteps = sse2::Steps;
}  // namespace deint
#elif defined(__ARM_NEON) && !defined(DEINT_PORTABLE)
// ARMv7-A with NEON and AArch64: NEON wins over the word back ends (armhf NEON builds in ARM
// state also have the ARMv6 media instructions).
#include "backends/neon.h"
namespace deint {
using NativeSteps = neon::Steps;
}  // namespace deint
#else  // x86-64, NEON
#include "backends/armv6.h"
#include "backends/swar.h"
#include "kernels/word_steps.h"
namespace deint {
// ARMv6 and later: the media instructions (unless DEINT_PORTABLE); anywhere else the portable
// words.
#if defined(DEINT_HAVE_ARMV6) && !defined(DEINT_PORTABLE)
using NativeSteps = WordSteps<armv6::Primitives>;
#else
using NativeSteps = WordSteps<swar::Primitives>;
#endif
}  // namespace deint
#endif  // x86-64, NEON
