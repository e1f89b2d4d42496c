// SPDX-License-Identifier: BSD-2-Clause
// backends.cpp: the list of compiled back ends that this machine runs.
#include "backends/backends.h"

#include "backends/choose.h"

#if defined(__arm__)
#include <sys/auxv.h>
#endif

namespace deint {

extern const Backend kSwarBackend;
#if defined(DEINT_CARRIES_ARMV6)
extern const Backend kArmv6Backend;
#endif
#if defined(DEINT_CARRIES_NEON)
extern const Backend kNeonBackend;
#endif
#if defined(DEINT_CARRIES_SSE2)
extern const Backend kSse2Backend;
#endif
#if defined(DEINT_CARRIES_AVX2)
extern const Backend kAvx2Backend;
#endif

namespace {

// In the order of kCarried, slowest first. A back end that needs a processor feature is
// usable only where the ones before it are, so the list for a machine is a prefix.
const Backend* const kList[] = {
    &kSwarBackend,
#if defined(DEINT_CARRIES_ARMV6)
    &kArmv6Backend,
#endif
#if defined(DEINT_CARRIES_NEON)
    &kNeonBackend,
#endif
#if defined(DEINT_CARRIES_SSE2)
    &kSse2Backend,
#endif
#if defined(DEINT_CARRIES_AVX2)
    &kAvx2Backend,
#endif
};
static_assert(std::size(kList) == std::size(kCarried));

}  // namespace

std::span<const Backend* const> compiled_backends() { return kList; }

std::span<const Backend* const> built_backends() {
#if defined(__arm__)
    const unsigned long hwcap = getauxval(AT_HWCAP);
#else
    const unsigned long hwcap = 0;
#endif
    size_t n = 0;
    while (n < std::size(kCarried) && usable(kCarried[n], hwcap)) ++n;
    return std::span<const Backend* const>(kList, n);
}

}  // namespace deint
