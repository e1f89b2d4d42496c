// SPDX-License-Identifier: BSD-2-Clause
// walk.h: the plane walks (line averaging; bands and blocks), written once over a back end's steps.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/kernels.h"
#include "plane/modes.h"

namespace deint {
// Internal linkage, as in kernels.h: each file instantiates the walks for its own back end.
namespace {

// Optional wide steps: a back end may offer a whole run of 4-tap groups along a row and
// a two-row SAD; otherwise the walk composes them from the single-group steps.
template <class S>
inline void fourtap16_run(const uint8_t* a, const uint8_t* b, uint8_t* d, ptrdiff_t outer,
                          int64_t groups) {
    if constexpr (requires { S::fourtap16_run(a, b, d, outer, groups); }) {
        S::fourtap16_run(a, b, d, outer, groups);
    } else {
        for (int64_t g = 0; g < groups; ++g, a += 16, b += 16, d += 16)
            S::fourtap16(a, b, d, outer);
    }
}

template <class S>
inline uint32_t sad16x2(const uint8_t* p0, const uint8_t* q0, const uint8_t* p1, const uint8_t* q1,
                        uint32_t acc) {
    if constexpr (requires { S::sad16x2(p0, q0, p1, q1, acc); })
        return S::sad16x2(p0, q0, p1, q1, acc);
    else
        return S::sad16(p1, q1, S::sad16(p0, q0, acc));
}

// Back ends whose SAD lives in vector lanes offer `sad16_rows`, the SAD of several rows reduced
// to one sum once; the walk then measures a block in fewer, larger steps. Sums only grow, so
// where it stops testing does not change the decision.
template <class S>
inline constexpr bool kReducesOnce = requires(const uint8_t* p) {
    { S::sad16_rows(p, p, ptrdiff_t{0}, 1, uint32_t{0}) } -> std::same_as<uint32_t>;
};

// Back ends that offer `sad16_row` (the SAD of each 16-wide block along one row, added to one
// sum per block) have the walk measure a stretch of blocks row by row: each row is read as one
// stream instead of sixteen-byte pieces of rows 2 x stride apart, block after block.
template <class S>
inline constexpr bool kMeasuresRows = requires(const uint8_t* p, uint32_t* sums) {
    S::sad16_row(p, p, int64_t{1}, sums);
};

// Back ends that can carry kept rows from one line to the next offer `fourtap16_column`:
// consecutive 4-tap lines of one 16-wide block, top down.
template <class S>
inline constexpr bool kHasFourTapColumn = requires(uint8_t* p) {
    S::fourtap16_column(p, ptrdiff_t{0}, int32_t{1});
};

// Trailing zero bits of a 64-bit word (64 for zero). On 32-bit targets it is taken from the two
// halves, so that the compiler uses its 32-bit form (rsb, and, clz on ARMv6) instead of calling
// libgcc's 64-bit helper, which a toolchain may have built for another ISA (rbit on ARMv7).
inline int trailing_zeros(uint64_t w) {
    if constexpr (sizeof(void*) >= sizeof(uint64_t)) {
        return std::countr_zero(w);
    } else {
        const auto low = static_cast<uint32_t>(w);
        return low != 0 ? std::countr_zero(low)
                        : 32 + std::countr_zero(static_cast<uint32_t>(w >> 32));
    }
}

// Rows of a plane addressed with pointer-sized signed arithmetic, so that negative
// strides (bottom-up planes) and large row numbers never wrap in 32 bits.
class Rows {
public:
    Rows(uint8_t* base, int32_t stride) : base_(base), stride_(stride) {}
    uint8_t* operator[](ptrdiff_t row) const { return base_ + row * stride_; }
    ptrdiff_t stride() const { return stride_; }

private:
    uint8_t* base_;
    ptrdiff_t stride_;
};

// Rows of each field fetched ahead of their use: the hardware fetches each row stream
// ahead, but a plane that comes cold from memory is read faster when the next rows are
// already on their way. A hint only: it changes no result and never faults.
// Only back ends that ask for it (kPrefetchRows) get these hints: on x86 they pay for
// themselves on cold planes; on the ARM back ends each hint is an executed instruction
// that the kernels' own pld already covers.
inline constexpr ptrdiff_t kRowsAhead = 1;

template <class S>
inline constexpr bool kPrefetchesRows = requires {
    requires S::kPrefetchRows;
};

template <bool kForWrite>
inline void prefetch_row(const uint8_t* row, int32_t width) {
    for (int32_t x = 0; x < width; x += 64) __builtin_prefetch(row + x, kForWrite ? 1 : 0, 3);
}

// Line averaging: every missing row with kept rows on both sides becomes their
// average; a missing row at the top or bottom edge copies its one kept neighbour.
// For an even height that is: the edge row copied, then (h >> 1) - 1 rows averaged.
// Kept rows are never written. A negative width or fewer than two rows: nothing is written.
template <class S>
void bob_plane(uint8_t* plane, int32_t stride, int32_t width, int32_t height, int32_t top_field) {
    if (plane == nullptr || width < 0 || height < 2) return;
    const Rows rows(plane, stride);
    const ptrdiff_t h = height;
    const size_t bytes = static_cast<size_t>(width);

    // Edge rows first, as a byte copy of exactly `width` bytes.
    const bool bottom_is_missing = (h % 2 == 0) == (top_field != 0);
    if (top_field == 0) std::memcpy(rows[0], rows[1], bytes);
    if (bottom_is_missing) std::memcpy(rows[h - 1], rows[h - 2], bytes);

    // Each row: what the 16x kernel does over the whole groups (at least one), then what the
    // 8x kernel does over the rest, if any. The group counts are the same for every row, so
    // they are taken once, and the destination steps down the missing field with its
    // neighbours one stride away.
    const int32_t w16 = width & ~15;
    const int32_t rest = width & 15;
    const int64_t groups16 = row_groups(w16, 4);
    const ptrdiff_t groups8 = rest != 0 ? static_cast<ptrdiff_t>(row_groups(rest, 3)) : 0;
    const ptrdiff_t pitch = rows.stride();
    const ptrdiff_t first = top_field != 0 ? 1 : 2;
    uint8_t* dst = rows[first];
    for (ptrdiff_t left = (h - first) / 2; left > 0; --left, dst += 2 * pitch) {
        if (kPrefetchesRows<S> && left > kRowsAhead) {
            prefetch_row<false>(dst + (2 * kRowsAhead + 1) * pitch, width);
            prefetch_row<true>(dst + 2 * kRowsAhead * pitch, width);
        }
        S::avg16_run(dst - pitch, dst + pitch, dst, groups16);
        uint8_t* tail = dst + w16;
        for (ptrdiff_t n = groups8; n > 0; --n, tail += 8)
            S::avg8(tail - pitch, tail + pitch, tail);
    }
}

inline constexpr uint32_t kFieldThreshold = 256;  // 128 samples at a mean difference of 2
inline constexpr uint32_t kFrameThreshold = 512;  // 256 samples at a mean difference of 2

// The block deinterlacer's walk: bands of eight missing lines from the top, blocks of
// sixteen columns from the left (the last block reaches into the row padding). Each
// block is decided, then rebuilt if moving, before the next; the last band is always
// rebuilt. Sums only grow, so stopping once a sum passes its threshold decides the
// same as the whole sum would, and testing after every second row decides the same
// as testing after every row.
//
// For speed the walk measures a stretch of up to 64 blocks of a band first and then
// rebuilds each run of neighbouring moving blocks line by line across the run, so
// that wide back ends work along rows. That gives the same bytes as the block-by-block
// order because interpolation reads only kept rows, which nothing writes, and a block's
// rebuild writes only its own sixteen columns of the band's missing rows, which no
// other block measures. Both hold when rows do not overlap (the stride covers the
// width rounded up to 16) and the two planes are the same or apart; otherwise the walk
// keeps the literal order.
template <class S, BlockMode M>
class BlockWalk {
public:
    BlockWalk(uint8_t* cur, uint8_t* other, int32_t stride, int32_t height, int32_t top_field,
              Taps taps)
        : cur_(cur, stride),
          other_(other, stride),
          count_((height >> 1) - 1),
          height_(height),
          first_missing_(top_field != 0 ? 1 : 2),
          four_tap_(taps == Taps::kFour) {}

    void run(int32_t width) {
        copy_edge_row(cur_, width);
        if (M == BlockMode::kPair) copy_edge_row(other_, width);
        const int64_t blocks = (int64_t{width} + 15) >> 4;
        const bool by_runs = rows_apart(width);
        for (int32_t i = 0; i < count_; i += 8) {
            const bool measured = i + 8 < count_;
            if (!by_runs) {
                for (int64_t b = 0; b < blocks; ++b) {
                    if (measured && !moving(i, 16 * b)) continue;
                    rebuild_run(i, b, 1);
                }
            } else if (!measured) {
                rebuild_run(i, 0, blocks);
            } else {
                for (int64_t first = 0; first < blocks; first += kStretch)
                    measure_then_rebuild(i, first,
                                         blocks - first < kStretch ? blocks - first : kStretch);
            }
        }
    }

private:
    // Frame row of missing line j.
    ptrdiff_t missing_row(int32_t j) const {
        return 2 * static_cast<ptrdiff_t>(j) + first_missing_;
    }

    void copy_edge_row(const Rows& rows, int32_t width) const {
        const size_t bytes = static_cast<size_t>(width);
        if (first_missing_ == 1)
            std::memcpy(rows[height_ - 1], rows[height_ - 2], bytes);
        else
            std::memcpy(rows[0], rows[1], bytes);
    }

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

    // Blocks measured before their moving runs are rebuilt, one word of decisions per 64. A
    // frame measurement row by row takes whole rows of HD planes at once: a band's sixteen rows
    // are then read in plane order.
    static constexpr int64_t kStretch = kMeasuresRows<S> && M != BlockMode::kFieldSad ? 256 : 64;

    // Decisions for `n` blocks from block `first`, then every run of moving ones.
    void measure_then_rebuild(int32_t i, int64_t first, int64_t n) {
        uint64_t moving_blocks[kStretch / 64] = {};
        if constexpr (kMeasuresRows<S>) {
            measure_by_rows(i, first, n, moving_blocks);
        } else {
            for (int64_t b = 0; b < n; ++b)
                if (moving(i, 16 * (first + b))) moving_blocks[0] |= uint64_t{1} << b;
        }
        for (int64_t w = 0; w * 64 < n; ++w) rebuild_moving(i, first + 64 * w, moving_blocks[w]);
    }

    // Every run of moving blocks of one word of decisions, bit b for block first + b.
    void rebuild_moving(int32_t i, int64_t first, uint64_t moving_blocks) {
        int64_t at = 0;
        while (moving_blocks != 0) {
            const int skip = trailing_zeros(moving_blocks);
            moving_blocks >>= skip;  // skip < 64: the word is not zero
            at += skip;
            const int run = trailing_zeros(~moving_blocks);
            rebuild_run(i, first + at, run);
            moving_blocks = run == 64 ? 0 : moving_blocks >> run;
            at += run;
        }
    }

    // Measured row `k` of a band, from its first (kept) row: the missing rows (field), or all
    // sixteen top down (frame and pair).
    static constexpr ptrdiff_t measured_row(int k) {
        return M == BlockMode::kFieldSad ? 2 * k + 1 : k;
    }

    // The decisions of `n` (1 to kStretch) blocks from block `first`, bit b % 64 of word b / 64
    // for block first + b, one measured row of all of them at a time into one sum per block.
    // Each sum then is its block's whole sum, unless every block has passed the threshold,
    // where measuring stops: every decision is taken, and sums only grow. Along each row, the
    // same row `kMeasureAhead` rows down is fetched, a cache line of each plane at a time.
    void measure_by_rows(int32_t i, int64_t first, int64_t n, uint64_t* moving_blocks) const {
        constexpr bool kField = M == BlockMode::kFieldSad;
        constexpr int kMeasured = kField ? 8 : 16;
        constexpr uint32_t kThreshold = kField ? kFieldThreshold : kFrameThreshold;
        const ptrdiff_t top = missing_row(i) - 1;
        const ptrdiff_t x = 16 * static_cast<ptrdiff_t>(first);
        uint32_t sums[kStretch] = {};
        bool decided = false;
        for (int k = 0; k < kMeasured && !decided; ++k) {
            const ptrdiff_t r = top + measured_row(k);
            const uint8_t* c = cur_[r] + x;
            const uint8_t* o = other_[r] + x;
            if (kPrefetchesRows<S> && r + kMeasureAhead < height_) {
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
            while (b < n && sums[b] > kThreshold) ++b;
            decided = b == n;
        }
        for (int64_t b = 0; b < n; ++b)
            if (sums[b] > kThreshold) moving_blocks[b >> 6] |= uint64_t{1} << (b & 63);
    }

    static constexpr ptrdiff_t kBandRows = 16;  // rows of the plane a band spans

    // How far down `measure_by_rows` fetches: the same row of the next band (farther, or into
    // the second-level cache only, measured no faster).
    static constexpr ptrdiff_t kMeasureAhead = kBandRows;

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

    bool moving(int32_t i, ptrdiff_t x) const {
        const ptrdiff_t top = missing_row(i) - 1;  // first row of the band, a kept row
        if constexpr (kReducesOnce<S>) return moving_reduced_once(top, x);
        const uint8_t* c = cur_[top] + x;
        const uint8_t* o = other_[top] + x;
        const ptrdiff_t stride = cur_.stride();
        if (M == BlockMode::kFieldSad)
            return sum_field_rows(c + stride, o + stride, 0, kFieldThreshold) > kFieldThreshold;
        // Kept rows first, then missing rows, one running sum.
        const uint32_t kept = sum_field_rows(c, o, 0, kFrameThreshold);
        if (kept > kFrameThreshold) return true;
        return sum_field_rows(c + stride, o + stride, kept, kFrameThreshold) > kFrameThreshold;
    }

    // A vector back end pays for every reduction of its lanes to one sum, so it sums the first
    // rows alone (a moving block usually shows there) and the rest of the block in one go.
    bool moving_reduced_once(ptrdiff_t top, ptrdiff_t x) const {
        const ptrdiff_t stride = cur_.stride();
        const uint8_t* p = cur_[top] + x;
        const uint8_t* q = other_[top] + x;
        if (M == BlockMode::kFieldSad) {
            const uint32_t first = S::sad16(p + stride, q + stride, 0);
            if (first > kFieldThreshold) return true;
            return S::sad16_rows(p + 3 * stride, q + 3 * stride, 2 * stride, 7, first) >
                   kFieldThreshold;
        }
        // Kept rows first, then missing rows.
        uint32_t sum = S::sad16(p + 2 * stride, q + 2 * stride, S::sad16(p, q, 0));
        if (sum > kFrameThreshold) return true;
        sum = S::sad16_rows(p + 4 * stride, q + 4 * stride, 2 * stride, 6, sum);
        sum = S::sad16_rows(p + stride, q + stride, 2 * stride, 8, sum);
        return sum > kFrameThreshold;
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
                if constexpr (kHasFourTapColumn<S>) {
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
                if (kMeasuresRows<S> && d + kBandRows + 1 < height_) {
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

    Rows cur_;
    Rows other_;
    int32_t count_;
    int32_t height_;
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
