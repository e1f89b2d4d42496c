// backends.cpp: the list of compiled back ends.
#include "backends/backends.h"

namespace deint {

extern const Backend kSwarBackend;
#if defined(__ARM_NEON)
extern const Backend kNeonBackend;
#endif

std::span<const Backend* const> built_backends() {
    static const Backend* const kList[] = {
        &kSwarBackend,
#if defined(__ARM_NEON)
        &kNeonBackend,
#endif
    };
    return kList;
}

}  // namespace deint
