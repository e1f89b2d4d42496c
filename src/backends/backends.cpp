// backends.cpp: the list of compiled back ends.
#include "backends/backends.h"

#include "backends/armv6.h"

namespace deint {

extern const Backend kSwarBackend;
#if defined(DEINT_HAVE_ARMV6)
extern const Backend kArmv6Backend;
#endif
#if defined(__ARM_NEON)
extern const Backend kNeonBackend;
#endif
#if defined(DEINT_BACKEND_SSE2)
extern const Backend kSse2Backend;
#endif
#if defined(DEINT_BACKEND_AVX2)
extern const Backend kAvx2Backend;
#endif

std::span<const Backend* const> built_backends() {
    // Back ends that need a processor feature come last, so the list for a machine
    // without it is a prefix. The feature test only reads the CPU; nothing is stored.
    static const Backend* const kList[] = {
        &kSwarBackend,
#if defined(DEINT_HAVE_ARMV6)
        &kArmv6Backend,
#endif
#if defined(__ARM_NEON)
        &kNeonBackend,
#endif
#if defined(DEINT_BACKEND_SSE2)
        &kSse2Backend,
#endif
#if defined(DEINT_BACKEND_AVX2)
        &kAvx2Backend,
#endif
    };
    std::span<const Backend* const> list = kList;
#if defined(DEINT_BACKEND_AVX2)
    if (!__builtin_cpu_supports("avx2")) list = list.first(list.size() - 1);
#endif
    return list;
}

}  // namespace deint
