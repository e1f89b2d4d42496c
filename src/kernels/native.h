// native.h: the back end this build runs, chosen at compile time from the target's features.
#pragma once

#include "kernels/armv6.h"
#include "kernels/swar.h"
#include "kernels/word_steps.h"

namespace deint {

#if defined(DEINT_HAVE_ARMV6)
using NativeSteps = WordSteps<armv6::Primitives>;
#else
using NativeSteps = WordSteps<swar::Primitives>;
#endif

}  // namespace deint
