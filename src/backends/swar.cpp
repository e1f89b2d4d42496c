// swar.cpp: the portable back end's table.
#include "backends/swar.h"
#include "backends/make_backend.h"
#include "kernels/word_steps.h"

namespace deint {

extern const Backend kSwarBackend = BackendEntries<WordSteps<swar::Primitives>>::table();

}  // namespace deint
