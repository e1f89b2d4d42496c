// SPDX-License-Identifier: BSD-2-Clause
// planes.cpp: plane geometries and block-sum shaping for the plane-level tests.
#include "support/planes.h"

#include <algorithm>

namespace test {

// Picks strides for test planes and edits a reference plane so that block differences fall around
// a threshold. A stride starts from the smallest row a routine needs, then gains padding and a
// sign. Shaping walks bands of eight missing lines in 16-column blocks, draws a sum for each block
// and raises the differences until it is reached.
const char* name_of(StrideKind kind) {
    switch (kind) {
        case StrideKind::kMinimal:
            return "minimal";
        case StrideKind::kPadded:
            return "padded";
        case StrideKind::kNegativeMinimal:
            return "negative minimal";
        case StrideKind::kNegativePadded:
            return "negative padded";
    }
    return "?";
}

int32_t bob_min_stride(int32_t width) {
    // Adding 7 and masking rounds up: 17 gives 24, while 5 gives 8 and is then lifted to 16.
    const int32_t rounded = (width + 7) & ~7;
    return std::max(16, rounded);
}

int32_t block_min_stride(int32_t width) { return std::max(16, (width + 15) & ~15); }

int32_t make_stride(Rng& rng, int32_t minimum, StrideKind kind) {
    const bool padded = kind == StrideKind::kPadded || kind == StrideKind::kNegativePadded;
    // Padding is added before the sign, so it widens negative strides too: minimum 32 with 12
    // bytes gives 44 or -44.
    const int32_t stride = minimum + (padded ? static_cast<int32_t>(4 * rng.uniform(1, 8)) : 0);
    const bool negative =
        kind == StrideKind::kNegativeMinimal || kind == StrideKind::kNegativePadded;
    return negative ? -stride : stride;
}

namespace {

// Adds exactly `target` to the sum of |cur - ref| over the given block rows (when the
// samples leave room), by moving `ref` samples away from `cur` in small steps.
void add_block_sum(Rng& rng, Plane& cur, Plane& ref, const ptrdiff_t* rows, int row_count,
                   int32_t x, int target) {
    int left = target;
    // The cap ends the loop when the samples have no room left; the sum then stays short of the
    // target.
    for (int tries = 0; left > 0 && tries < 8192; ++tries) {
        const ptrdiff_t r = rows[rng.uniform(0, row_count - 1)];
        const int32_t c = x + static_cast<int32_t>(rng.uniform(0, 15));
        const int p = cur.row(r)[c];
        uint8_t& q = ref.row(r)[c];
        const int e = q - p;
        const int step = std::min(left, static_cast<int>(rng.uniform(1, 24)));
        // The sample moves further to the side it is already on, so the sum grows by exactly step:
        // p = 100, q = 104 and step 5 give q = 109, a difference of 9 instead of 4.
        if (e >= 0 && p + e + step <= 255)
            q = static_cast<uint8_t>(p + e + step);
        else if (e <= 0 && p + e - step >= 0)
            q = static_cast<uint8_t>(p + e - step);
        else
            continue;
        left -= step;
    }
}

}  // namespace

void shape_block_sums(Rng& rng, Plane& cur, Plane& ref, int32_t width, int32_t height,
                      bool top_field, int threshold, bool all_rows, bool kept_noise) {
    const int32_t count = (height >> 1) - 1;
    // Height 40 gives count 19, so i takes 0 and 8; the last band, here 3 lines, is left unshaped.
    for (int32_t i = 0; i + 8 < count; i += 8) {
        const ptrdiff_t first = 2 * static_cast<ptrdiff_t>(i) + (top_field ? 0 : 1);  // kept row
        ptrdiff_t rows[16];
        int row_count = 0;
        for (int k = 0; k < 16; ++k)
            if (all_rows || k % 2 == 1) rows[row_count++] = first + k;
        for (int32_t x = 0; x < width; x += 16) {
            const int targets[] = {threshold - 1,
                                   threshold,
                                   threshold + 1,
                                   threshold,
                                   threshold + 1,
                                   threshold + 2,
                                   0,
                                   static_cast<int>(rng.uniform(0, threshold)),
                                   threshold + static_cast<int>(rng.uniform(3, 400))};
            add_block_sum(rng, cur, ref, rows, row_count, x, rng.pick(targets));
            if (kept_noise) {
                // Even k are the kept rows, so sums spread over the missing rows alone stay
                // intact.
                for (int k = 0; k < 16; k += 2)
                    for (int c = 0; c < 16; ++c)
                        ref.row(first + k)[x + c] = static_cast<uint8_t>(rng.next());
            }
        }
    }
}

}  // namespace test
