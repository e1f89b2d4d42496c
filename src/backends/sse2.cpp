// SPDX-License-Identifier: BSD-2-Clause
// sse2.cpp: the SSE2 back end's entry points and table (x86-64 baseline).
#include "backends/sse2.h"

#include "backends/make_backend.h"

namespace deint {

template <>
struct StepsOf<isa::sse2> {
    using type = sse2::Steps;
};
// Its steps, method 3003's byte operations and the optional steps included: a missing or
// misspelt step fails here instead of quietly taking the slow path.
static_assert(BackendSteps<StepsFor<isa::sse2>>);
static_assert(ClampVectorOps<sse2::ClampOps>);
static_assert(HasSad16x2<StepsFor<isa::sse2>>);
static_assert(HasSad16Row<StepsFor<isa::sse2>>);
static_assert(HasFourTap16Run<StepsFor<isa::sse2>>);
static_assert(PrefetchesRows<StepsFor<isa::sse2>>);
template struct Entries<isa::sse2>;

}  // namespace deint
