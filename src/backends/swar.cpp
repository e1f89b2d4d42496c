// SPDX-License-Identifier: BSD-2-Clause
// swar.cpp: the portable back end's entry points and table (every build carries it).
#include "backends/swar.h"

#include "backends/make_backend.h"
#include "kernels/word_steps.h"

namespace deint {

template <>
struct StepsOf<isa::swar> {
    using type = WordSteps<swar::Primitives>;
};
// Its primitives and steps, method 3003's and the optional ones included: a missing or misspelt
// step fails here instead of quietly taking the slow path.
static_assert(WordPrimitives<swar::Primitives>);
static_assert(BackendSteps<StepsFor<isa::swar>>);
static_assert(HasFourTap16Column<StepsFor<isa::swar>>);
template struct Entries<isa::swar>;

}  // namespace deint
