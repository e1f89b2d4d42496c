// avx2.cpp: the AVX2 back end's table; the only backend file compiled with -mavx2.
#include "backends/avx2.h"
#include "backends/make_backend.h"

namespace deint {

extern const Backend kAvx2Backend = BackendEntries<avx2::Steps>::table();

}  // namespace deint
