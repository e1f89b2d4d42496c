// SPDX-License-Identifier: BSD-2-Clause
// armv6.cpp: the ARMv6 media-instruction back end's entry points and table (32-bit ARM builds).
#include "backends/armv6.h"

#if !defined(DEINT_ISA_ARMV6)
#error "armv6.cpp needs a target with the ARMv6 media instructions (-march=armv6 -marm or later)"
#endif

#include "backends/make_backend.h"
#include "kernels/word_steps.h"

namespace deint {

template <>
struct StepsOf<isa::armv6> {
    using type = WordSteps<armv6::Primitives>;
};
// Its primitives and steps, method 3003's and the optional ones included: a missing or misspelt
// step fails here instead of quietly taking the slow path.
static_assert(WordPrimitives<armv6::Primitives>);
static_assert(BackendSteps<StepsFor<isa::armv6>>);
static_assert(HasFourTap16Column<StepsFor<isa::armv6>>);
template struct Entries<isa::armv6>;

}  // namespace deint
