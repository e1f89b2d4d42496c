// neon.cpp: the NEON back end's table (ARMv7-A with NEON, AArch64).
#include "backends/neon.h"

#include "backends/make_backend.h"

#if defined(__ARM_NEON)
namespace deint {

extern const Backend kNeonBackend = BackendEntries<neon::Steps>::table();

}  // namespace deint
#endif  // __ARM_NEON
