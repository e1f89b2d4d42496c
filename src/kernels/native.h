// native.h: the back end this build runs, chosen at compile time from the target's features.
#pragma once

#include "kernels/swar.h"
#include "kernels/word_steps.h"

namespace deint {

using NativeSteps = WordSteps<swar::Primitives>;

}  // namespace deint
