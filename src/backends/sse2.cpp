// sse2.cpp: the SSE2 back end's table (x86-64 baseline).
#include "backends/sse2.h"
#include "backends/make_backend.h"

namespace deint {

extern const Backend kSse2Backend = BackendEntries<sse2::Steps>::table();

}  // namespace deint
