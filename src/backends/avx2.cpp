// SPDX-License-Identifier: BSD-2-Clause
// avx2.cpp: the AVX2 back end's entry points and table; the only file compiled with -mavx2.
#include "backends/avx2.h"

#include "backends/make_backend.h"

namespace deint {

template <>
struct StepsOf<isa::avx2> {
    using type = avx2::Steps;
};
static_assert(BackendSteps<StepsFor<isa::avx2>>);
template struct Entries<isa::avx2>;

extern const Backend kAvx2Backend = backend_table<isa::avx2>();

}  // namespace deint
