// native.h: the back end this build runs, chosen at compile time from the target's features.
#pragma once

#if defined(__ARM_NEON)
#include "kernels/neon.h"
#else
#include "kernels/swar.h"
#include "kernels/word_steps.h"
#endif

namespace deint {

#if defined(__ARM_NEON)
// NEON wins over the word back ends wherever it exists (armhf NEON builds also have the
// ARMv6 media instructions).
using NativeSteps = neon::Steps;
#else
using NativeSteps = WordSteps<swar::Primitives>;
#endif

}  // namespace deint
