// SPDX-License-Identifier: BSD-2-Clause
// block_walk.h: the block deinterlacer's walk over bands and blocks, written once over a back
// end's steps: each block decided (plane/measure.h), then rebuilt if moving.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/steps.h"
#include "plane/band_geometry.h"
#include "plane/measure.h"
#include "plane/modes.h"
#include "plane/rows.h"

namespace deint {
// Internal linkage, as in kernels.h: each file instantiates the walks for its own back end.
namespace {

// A back end's run of 4-tap groups along a row, or one group at a time.
template <class S>
inline void fourtap16_run(const uint8_t* a, const uint8_t* b, uint8_t* d, ptrdiff_t outer,
                          int64_t groups) {
    if constexpr (HasFourTap16Run<S>) {
        S::fourtap16_run(a, b, d, outer, groups);
    } else {
        for (int64_t g = 0; g < groups; ++g, a += 16, b += 16, d += 16)
            S::fourtap16(a, b, d, outer);
    }
}

// The block deinterlacer's walk: bands of eight missing lines from the top, blocks of
// sixteen columns from the left (the last block reaches into the row padding). Each
// block is decided, then rebuilt if moving, before the next; the last band is always
// rebuilt.
//
// For speed the walk decides a stretch of blocks of a band first and then rebuilds each
// run of neighbouring moving blocks line by line across the run, so that wide back ends
// work along rows. That gives the same bytes as the block-by-block order because
// interpolation reads only kept rows, which nothing writes, and a block's rebuild writes
// only its own sixteen columns of the band's missing rows, which no other block measures.
// Both hold when rows do not overlap (the stride covers the width rounded up to 16) and
// the two planes are the same or apart; otherwise the walk keeps the literal order.
template <class S, BlockMode M>
class BlockWalk : Measurement<S, M> {
public:
    BlockWalk(uint8_t* cur, uint8_t* other, int32_t stride, int32_t height, int32_t top_field,
              Taps taps)
        : Measure(cur, other, stride, height),
          count_(block_lines(height)),
          first_missing_(first_missing_row(top_field)),
          four_tap_(taps == Taps::kFour) {}

    void run(int32_t width) {
        const EdgeRows edge = EdgeRows::of_field_pairs(first_missing_ == 1);
        edge.copy(cur_, height_, width);
        if (M == BlockMode::kPair) edge.copy(other_, height_, width);
        const int64_t blocks = (int64_t{width} + 15) >> 4;
        const bool by_runs = rows_apart(width);
        for (int32_t i = 0; i < count_; i += 8) {
            const bool measured = i + 8 < count_;
            if (!by_runs) {
                for (int64_t b = 0; b < blocks; ++b) {
                    if (measured && !moving(band_top(i), 16 * b)) continue;
                    rebuild_run(i, b, 1);
                }
            } else if (!measured) {
                rebuild_run(i, 0, blocks);
            } else {
                for (int64_t first = 0; first < blocks; first += kStretch)
                    decide_then_rebuild(i, first,
                                        blocks - first < kStretch ? blocks - first : kStretch);
            }
        }
    }

private:
    using Measure = Measurement<S, M>;
    using Measure::cur_;
    using Measure::decide;
    using Measure::height_;
    using Measure::kStretch;
    using Measure::moving;
    using Measure::other_;

    // Frame row of missing line j.
    ptrdiff_t missing_row(int32_t j) const {
        return 2 * static_cast<ptrdiff_t>(j) + first_missing_;
    }

    // First row of the band of line i, a kept row.
    ptrdiff_t band_top(int32_t i) const { return missing_row(i) - 1; }

    // Whether rows of a plane never share bytes and the two planes are one or disjoint.
    bool rows_apart(int32_t width) const {
        const ptrdiff_t span = (ptrdiff_t{width} + 15) & ~ptrdiff_t{15};
        const ptrdiff_t stride = cur_.stride();
        if ((stride < 0 ? -stride : stride) < span) return false;
        if (cur_[0] == other_[0]) return true;
        const ptrdiff_t last = (ptrdiff_t{height_} - 1) * stride;
        const ptrdiff_t low = last < 0 ? last : 0, high = (last < 0 ? 0 : last) + span;
        const uintptr_t c = reinterpret_cast<uintptr_t>(cur_[0]);
        const uintptr_t o = reinterpret_cast<uintptr_t>(other_[0]);
        return c + low >= o + high || o + low >= c + high;
    }

    // Decisions for `n` blocks from block `first`, then every run of moving ones.
    void decide_then_rebuild(int32_t i, int64_t first, int64_t n) {
        uint64_t moving_blocks[kStretch / 64] = {};
        decide(band_top(i), first, n, moving_blocks);
        for (int64_t w = 0; w * 64 < n; ++w) rebuild_moving(i, first + 64 * w, moving_blocks[w]);
    }

    // Every run of moving blocks of one word of decisions, bit b for block first + b.
    void rebuild_moving(int32_t i, int64_t first, uint64_t moving_blocks) {
        for (RunsOf runs(moving_blocks, first); runs;) {
            const auto [at, length] = runs.next();
            rebuild_run(i, at, length);
        }
    }

    // `n` neighbouring moving blocks from block `b`, first in `cur`, then (pair) in the
    // partner.
    void rebuild_run(int32_t i, int64_t b, int64_t n) const {
        rebuild_run(cur_, i, b, n);
        if (M == BlockMode::kPair) rebuild_run(other_, i, b, n);
    }

    // The lines of moving blocks, from the top. A full band of a 4-tap method uses the
    // 4-tap interpolator except on the plane's first and last missing lines, whose
    // outer taps would fall outside the plane; everything else is 2-tap.
    // Out of line: the hot loop of a moving frame, which keeps its registers to itself (inlined
    // into the walk, ARMv6 spilled in the 4-tap loop).
    [[gnu::noinline]] void rebuild_run(const Rows& rows, int32_t i, int64_t b, int64_t n) const {
        const int32_t remaining = count_ - i;
        const int32_t end = remaining >= 8 ? i + 8 : count_;
        const bool full_band_4tap = four_tap_ && remaining >= 8;
        const ptrdiff_t outer = 2 * rows.stride();
        const ptrdiff_t x = 16 * static_cast<ptrdiff_t>(b);
        for (int32_t j = i; j < end; ++j) {
            const ptrdiff_t d = missing_row(j);
            const uint8_t* above = rows[d - 1] + x;
            const uint8_t* below = rows[d + 1] + x;
            uint8_t* dst = rows[d] + x;
            if (full_band_4tap && j > 0 && j < count_ - 1) {
                if constexpr (HasFourTap16Column<S>) {
                    // All of the band's 4-tap lines, block by block down each column. A run of
                    // more than one block is only formed when rows do not overlap, and then
                    // the blocks are independent; a single block keeps its top-down order.
                    const int32_t lines = (end < count_ - 1 ? end : count_ - 1) - j;
                    for (int64_t k = 0; k < n; ++k)
                        S::fourtap16_column(rows[d - 1] + x + 16 * k, rows.stride(), lines);
                    j += lines - 1;
                } else {
                    fourtap16_run<S>(above, below, dst, outer, n);
                }
            } else {
                if (S::kMeasure == MeasureBy::kRows && d + kBandRows + 1 < height_) {
                    // The same columns of the next band, which is likely moving too: measured
                    // row by row, its kept rows are not fetched otherwise (a 4-tap run fetches
                    // its own).
                    prefetch_row<false>(below + kBandRows * rows.stride(),
                                        static_cast<int32_t>(16 * n));
                    prefetch_row<true>(dst + kBandRows * rows.stride(),
                                       static_cast<int32_t>(16 * n));
                }
                S::avg16_run(above, below, dst, n);
            }
        }
    }

    int32_t count_;
    int32_t first_missing_;
    bool four_tap_;
};

// A null plane, a negative width or fewer than two rows: nothing is written. Kept out of line,
// one function per measurement, so that the walk is inlined here with its members in
// registers: inlined into the frame job, beside the other walks, GCC keeps it a separate
// function that reloads them (measured on ARMv6: 3 % more instructions for the pair methods).
template <class S, BlockMode M>
[[gnu::noinline]] void block_plane(uint8_t* cur, uint8_t* other, int32_t stride, int32_t width,
                                   int32_t height, int32_t top_field, Taps taps) {
    if (cur == nullptr || other == nullptr || width < 0 || height < 2) return;
    BlockWalk<S, M>(cur, other, stride, height, top_field, taps).run(width);
}

}  // namespace
}  // namespace deint
