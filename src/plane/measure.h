// SPDX-License-Identifier: BSD-2-Clause
// measure.h: whether the blocks of a band move: their rows against the second plane, summed
// until the threshold is passed, in the way that suits the back end's steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/steps.h"
#include "plane/band_geometry.h"
#include "plane/modes.h"
#include "plane/rows.h"

namespace deint {
// Internal linkage, as in kernels.h: each file instantiates the walks for its own back end.
namespace {

inline constexpr uint32_t kFieldThreshold = 256;  // 128 samples at a mean difference of 2
inline constexpr uint32_t kFrameThreshold = 512;  // 256 samples at a mean difference of 2

// A back end's two-row SAD, or two single rows.
template <class S>
inline uint32_t sad16x2(const uint8_t* p0, const uint8_t* q0, const uint8_t* p1, const uint8_t* q1,
                        uint32_t acc) {
    if constexpr (HasSad16x2<S>)
        return S::sad16x2(p0, q0, p1, q1, acc);
    else
        return S::sad16(p1, q1, S::sad16(p0, q0, acc));
}

// The measurement of mode M on back end S, the base of the block walk (plane/block_walk.h),
// which shares its two planes. A block is moving when the sum of absolute differences over its
// measured rows passes the threshold: the band's eight missing rows for the field measurement,
// all sixteen rows for the frame and pair measurements. One of three strategies, the one the
// back end names (S::kMeasure, kernels/steps.h):
// - kPairs: by pairs of rows, block after block, the threshold tested after each pair (word
//   back ends);
// - kReducedOnce: the first rows of a block alone and the rest reduced once (vector lanes:
//   sad16_rows);
// - kRows: row by row across a stretch of blocks, one sum per block, each row read as one
//   stream instead of sixteen-byte pieces 2 x stride apart (x86: sad16_row). A block measured
//   alone (rows that overlap) is summed by pairs.
// Sums only grow, so where a strategy stops testing does not change a decision: stopping once a
// sum passes its threshold decides as the whole sum would.
template <class S, BlockMode M>
class Measurement {
protected:
    // Blocks decided at once, one word of decisions per 64. A frame measurement row by row takes
    // whole rows of HD planes at once: a band's sixteen rows are then read in plane order.
    static constexpr bool kByRows = S::kMeasure == MeasureBy::kRows;
    static constexpr int64_t kStretch = kByRows && M != BlockMode::kFieldSad ? 256 : 64;
    static constexpr uint32_t kThreshold =
        M == BlockMode::kFieldSad ? kFieldThreshold : kFrameThreshold;

    Measurement(uint8_t* cur, uint8_t* other, int32_t stride, int32_t height)
        : cur_(cur, stride), other_(other, stride), height_(height) {}

    // Whether the block at column x of the band whose first (kept) row is `top` moves, measured
    // alone.
    bool moving(ptrdiff_t top, ptrdiff_t x) const {
        return block_sum(top, x, kThreshold) > kThreshold;
    }

    // The sum of the block at column x over its measured rows, or a part of it that has passed
    // `stop`.
    uint32_t block_sum(ptrdiff_t top, ptrdiff_t x, uint32_t stop) const {
        if constexpr (S::kMeasure == MeasureBy::kReducedOnce) return sum_reduced_once(top, x, stop);
        const uint8_t* c = cur_[top] + x;
        const uint8_t* o = other_[top] + x;
        const ptrdiff_t stride = cur_.stride();
        if (M == BlockMode::kFieldSad) return sum_field_rows(c + stride, o + stride, 0, stop);
        // Kept rows first, then missing rows, one running sum.
        const uint32_t kept = sum_field_rows(c, o, 0, stop);
        if (kept > stop) return kept;
        return sum_field_rows(c + stride, o + stride, kept, stop);
    }

    // The decisions of `n` (1 to kStretch) blocks from block `first` of the band whose first
    // row is `top`: bit b % 64 of word b / 64 set for a moving block first + b. Always inlined:
    // left to GCC, the walk around it is allocated worse (AArch64: 1 % more instructions).
    [[gnu::always_inline]] void decide(ptrdiff_t top, int64_t first, int64_t n,
                                       uint64_t* moving_blocks) const {
        if constexpr (kByRows) {
            decide_by_rows(top, first, n, moving_blocks);
        } else {
            for (int64_t b = 0; b < n; ++b)
                if (moving(top, 16 * (first + b))) moving_blocks[0] |= uint64_t{1} << b;
        }
    }

    // One measured row of all `n` blocks from block `first` at a time, added to one sum per
    // block (`sums`, zero at first). Each sum then is its block's whole sum, unless every block
    // has passed `stop`, where measuring stops: sums only grow. Along each row, the same row
    // `kMeasureAhead` rows down is fetched, a cache line of each plane at a time.
    void sums_by_rows(ptrdiff_t top, int64_t first, int64_t n, uint32_t stop,
                      uint32_t* sums) const {
        constexpr int kMeasured = M == BlockMode::kFieldSad ? 8 : 16;
        const ptrdiff_t x = 16 * static_cast<ptrdiff_t>(first);
        bool decided = false;
        for (int k = 0; k < kMeasured && !decided; ++k) {
            const ptrdiff_t r = top + measured_row(k);
            const uint8_t* c = cur_[r] + x;
            const uint8_t* o = other_[r] + x;
            if (PrefetchesRows<S> && r + kMeasureAhead < height_) {
                const uint8_t* cn = cur_[r + kMeasureAhead] + x;
                const uint8_t* on = other_[r + kMeasureAhead] + x;
                for (int64_t b = 0; b < n; b += 4) {
                    __builtin_prefetch(cn + 16 * b, 0, 3);
                    __builtin_prefetch(on + 16 * b, 0, 3);
                    S::sad16_row(c + 16 * b, o + 16 * b, n - b < 4 ? n - b : 4, sums + b);
                }
            } else {
                S::sad16_row(c, o, n, sums);
            }
            int64_t b = 0;
            while (b < n && sums[b] > stop) ++b;
            decided = b == n;
        }
    }

    Rows cur_;
    Rows other_;
    int32_t height_;

private:
    // Measured row `k` of a band, from its first (kept) row: the missing rows (field), or all
    // sixteen top down (frame and pair).
    static constexpr ptrdiff_t measured_row(int k) {
        return M == BlockMode::kFieldSad ? 2 * k + 1 : k;
    }

    // How far down `sums_by_rows` fetches: the same row of the next band (farther, or into
    // the second-level cache only, measured no faster).
    static constexpr ptrdiff_t kMeasureAhead = kBandRows;

    // The decisions of `n` blocks measured row by row.
    void decide_by_rows(ptrdiff_t top, int64_t first, int64_t n, uint64_t* moving_blocks) const {
        uint32_t sums[kStretch] = {};
        sums_by_rows(top, first, n, kThreshold, sums);
        for (int64_t b = 0; b < n; ++b)
            if (sums[b] > kThreshold) moving_blocks[b >> 6] |= uint64_t{1} << (b & 63);
    }

    // Adds the SAD of eight rows of one field (2 x stride apart, from `c` and `o`) to
    // `sum`, a pair of rows at a time, and stops once the sum passes `threshold`.
    uint32_t sum_field_rows(const uint8_t* c, const uint8_t* o, uint32_t sum,
                            uint32_t threshold) const {
        const ptrdiff_t step = 2 * cur_.stride();
        for (int pair = 0; pair < 4; ++pair) {
            const ptrdiff_t at = 2 * pair * step;
            sum = sad16x2<S>(c + at, o + at, c + at + step, o + at + step, sum);
            if (sum > threshold) break;
        }
        return sum;
    }

    // A vector back end pays for every reduction of its lanes to one sum, so it sums the first
    // rows alone (a moving block usually shows there) and the rest of the block in one go.
    uint32_t sum_reduced_once(ptrdiff_t top, ptrdiff_t x, uint32_t stop) const {
        const ptrdiff_t stride = cur_.stride();
        const uint8_t* p = cur_[top] + x;
        const uint8_t* q = other_[top] + x;
        if (M == BlockMode::kFieldSad) {
            const uint32_t first = S::sad16(p + stride, q + stride, 0);
            if (first > stop) return first;
            return S::sad16_rows(p + 3 * stride, q + 3 * stride, 2 * stride, 7, first);
        }
        // Kept rows first, then missing rows.
        uint32_t sum = S::sad16(p + 2 * stride, q + 2 * stride, S::sad16(p, q, 0));
        if (sum > stop) return sum;
        sum = S::sad16_rows(p + 4 * stride, q + 4 * stride, 2 * stride, 6, sum);
        return S::sad16_rows(p + stride, q + stride, 2 * stride, 8, sum);
    }
};

}  // namespace
}  // namespace deint
