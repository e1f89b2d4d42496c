// backends.cpp: the list of compiled back ends.
#include "backends/backends.h"

#include "kernels/armv6.h"

namespace deint {

extern const Backend kSwarBackend;
#if defined(DEINT_HAVE_ARMV6)
extern const Backend kArmv6Backend;
#endif

std::span<const Backend* const> built_backends() {
    static const Backend* const kList[] = {
        &kSwarBackend,
#if defined(DEINT_HAVE_ARMV6)
        &kArmv6Backend,
#endif
    };
    return kList;
}

}  // namespace deint
