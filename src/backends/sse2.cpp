// SPDX-License-Identifier: BSD-2-Clause
// sse2.cpp: the SSE2 back end's entry points and table (x86-64 baseline).
#include "backends/sse2.h"

#include "backends/make_backend.h"

namespace deint {

template <>
struct StepsOf<isa::sse2> {
    using type = sse2::Steps;
};
static_assert(BackendSteps<StepsFor<isa::sse2>>);
template struct Entries<isa::sse2>;

extern const Backend kSse2Backend = backend_table<isa::sse2>();

}  // namespace deint
