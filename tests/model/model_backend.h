// SPDX-License-Identifier: BSD-2-Clause
// model_backend.h: the per-sample model as one more back end, the reference of every differential
// test.
#pragma once

#include "backends/backends.h"

namespace model {

// The model's kernels and plane routines under the back-end table's signatures, named "model":
// a differential test runs the same call on this table and on its target.
extern const deint::Backend kBackend;

}  // namespace model
