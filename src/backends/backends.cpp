// backends.cpp: the list of compiled back ends.
#include "backends/backends.h"

namespace deint {

extern const Backend kSwarBackend;

std::span<const Backend* const> built_backends() {
    static const Backend* const kList[] = {&kSwarBackend};
    return kList;
}

}  // namespace deint
