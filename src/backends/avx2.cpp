// SPDX-License-Identifier: BSD-2-Clause
// avx2.cpp: the AVX2 back end's entry points and table; the only file compiled with -mavx2.
#include "backends/avx2.h"

#include "backends/make_backend.h"

namespace deint {

template <>
struct StepsOf<isa::avx2> {
    using type = avx2::Steps;
};
// Its steps, method 3003's byte operations and the optional steps included: a missing or
// misspelt step fails here instead of quietly taking the slow path.
static_assert(BackendSteps<StepsFor<isa::avx2>>);
static_assert(ClampVectorOps<avx2::ClampOps>);
static_assert(HasSad16x2<StepsFor<isa::avx2>>);
static_assert(HasSad16Row<StepsFor<isa::avx2>>);
static_assert(HasFourTap16Run<StepsFor<isa::avx2>>);
static_assert(PrefetchesRows<StepsFor<isa::avx2>>);
template struct Entries<isa::avx2>;

}  // namespace deint
