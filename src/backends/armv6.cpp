// armv6.cpp: the ARMv6 media-instruction back end's table (ARMv6 builds only).
#include "backends/armv6.h"

#if defined(DEINT_HAVE_ARMV6)
#include "backends/make_backend.h"
#include "kernels/word_steps.h"

namespace deint {

extern const Backend kArmv6Backend = BackendEntries<WordSteps<armv6::Primitives>>::table();

}  // namespace deint
#endif  // DEINT_HAVE_ARMV6
