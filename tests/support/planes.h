// SPDX-License-Identifier: BSD-2-Clause
// planes.h: plane geometries and content for the plane-level tests.
#pragma once

#include <cstdint>
#include <string>

#include "support/harness.h"

namespace test {

// How a plane's stride relates to the columns its routine writes.
enum class StrideKind { kMinimal, kPadded, kNegativeMinimal, kNegativePadded };
inline constexpr StrideKind kAllStrideKinds[] = {StrideKind::kMinimal, StrideKind::kPadded,
                                                 StrideKind::kNegativeMinimal,
                                                 StrideKind::kNegativePadded};
const char* name_of(StrideKind kind);

// Bytes a line-averaged row of `width` writes: max(16, width rounded up to 8).
int32_t bob_min_stride(int32_t width);
// Bytes a block routine writes per row: the width rounded up to 16, at least 16.
int32_t block_min_stride(int32_t width);
// `minimum` turned into a stride of the given kind (padding: 1 to 8 words).
int32_t make_stride(Rng& rng, int32_t minimum, StrideKind kind);

// Shapes `ref`, a copy of `cur`, so that the sums of the measured blocks land near
// `threshold`: each block measured by the walk gets a sum drawn from just below, at and just
// above the threshold, zero, small and large. The sum is spread over the band's missing rows,
// or over all sixteen rows with `all_rows`. With `kept_noise` the kept rows of `ref` are
// scrambled as well (which the field measurement does not see).
void shape_block_sums(Rng& rng, Plane& cur, Plane& ref, int32_t width, int32_t height,
                      bool top_field, int threshold, bool all_rows, bool kept_noise);

}  // namespace test
