// SPDX-License-Identifier: BSD-2-Clause
// line_average.h: line averaging of a whole plane, written once over a back end's steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/kernels.h"
#include "kernels/steps.h"
#include "plane/band_geometry.h"
#include "plane/rows.h"

namespace deint {
// Internal linkage, as in kernels.h: each file instantiates the walks for its own back end.
namespace {

// Line averaging: every missing row with kept rows on both sides becomes their
// average; a missing row at the top or bottom edge copies its one kept neighbour.
// For an even height that is: the edge row copied, then (h >> 1) - 1 rows averaged.
// Kept rows are never written. A negative width or fewer than two rows: nothing is written.
template <class S>
void bob_plane(uint8_t* plane, int32_t stride, int32_t width, int32_t height, int32_t top_field) {
    if (plane == nullptr || width < 0 || height < 2) return;
    const Rows rows(plane, stride);
    const ptrdiff_t h = height;

    // Edge rows first, as a byte copy of exactly `width` bytes.
    EdgeRows::missing(height, top_field).copy(rows, height, width);

    // Each row: what the 16x kernel does over the whole groups (at least one), then what the
    // 8x kernel does over the rest, if any. The group counts are the same for every row, so
    // they are taken once, and the destination steps down the missing field with its
    // neighbours one stride away.
    const int32_t w16 = width & ~15;
    const int32_t rest = width & 15;
    const int64_t groups16 = row_groups(w16, 4);
    const ptrdiff_t groups8 = rest != 0 ? static_cast<ptrdiff_t>(row_groups(rest, 3)) : 0;
    const ptrdiff_t pitch = rows.stride();
    const ptrdiff_t first = first_missing_row(top_field);
    uint8_t* dst = rows[first];
    for (ptrdiff_t left = (h - first) / 2; left > 0; --left, dst += 2 * pitch) {
        if (PrefetchesRows<S> && left > kRowsAhead) {
            prefetch_row<false>(dst + (2 * kRowsAhead + 1) * pitch, width);
            prefetch_row<true>(dst + 2 * kRowsAhead * pitch, width);
        }
        S::avg16_run(dst - pitch, dst + pitch, dst, groups16);
        uint8_t* tail = dst + w16;
        for (ptrdiff_t n = groups8; n > 0; --n, tail += 8)
            S::avg8(tail - pitch, tail + pitch, tail);
    }
}

}  // namespace
}  // namespace deint
