// SPDX-License-Identifier: BSD-2-Clause
// neon.cpp: the NEON back end's entry points and table (AArch64, ARMv7-A, and beside ARMv6).
#include "backends/neon.h"

#if !defined(DEINT_ISA_NEON)
#error "neon.cpp needs Advanced SIMD (-mfpu=neon, or an AArch64 target)"
#endif

#include "backends/make_backend.h"

namespace deint {

template <>
struct StepsOf<isa::neon> {
    using type = neon::Steps;
};
// Its steps, method 3003's byte operations and the optional steps included: a missing or
// misspelt step fails here instead of quietly taking the slow path.
static_assert(BackendSteps<StepsFor<isa::neon>>);
static_assert(ClampVectorOps<neon::ClampOps>);
static_assert(HasSad16Rows<StepsFor<isa::neon>>);
static_assert(HasFourTap16Column<StepsFor<isa::neon>>);
template struct Entries<isa::neon>;

}  // namespace deint
