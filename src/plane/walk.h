// walk.h: the plane walks (line averaging; bands and blocks), written once over a back end's steps.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "kernels/kernels.h"

namespace deint {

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

    const int32_t w16 = width & ~15;
    const int32_t rest = width & 15;
    for (ptrdiff_t r = top_field != 0 ? 1 : 2; r + 1 < h; r += 2) {
        const uint8_t* above = rows[r - 1];
        const uint8_t* below = rows[r + 1];
        uint8_t* dst = rows[r];
        Kernels<S>::bob_1row_16x(above, below, dst, w16);
        if (rest != 0) Kernels<S>::bob_1row_8x(above + w16, below + w16, dst + w16, rest);
    }
}

// How a block is measured against the second plane, and which planes its decision rebuilds.
enum class BlockMode {
    field_sad,  // the band's eight missing rows against the reference; rebuild `cur`
    frame_sad,  // all sixteen rows of the band against the reference; rebuild `cur`
    pair,       // all sixteen rows between the two frames; rebuild both
};

inline constexpr uint32_t kFieldThreshold = 256;  // 128 samples at a mean difference of 2
inline constexpr uint32_t kFrameThreshold = 512;  // 256 samples at a mean difference of 2

// The block deinterlacer's walk: bands of eight missing lines from the top, blocks of
// sixteen columns from the left (the last block reaches into the row padding). Each
// block is decided, then rebuilt if moving, before the next; the last band is always
// rebuilt. Sums only grow, so stopping once a sum passes its threshold decides the
// same as the whole sum would.
// Back ends whose SAD lives in vector lanes offer `sad16_rows`, the SAD of several rows reduced
// to one sum once; the walk then measures a block in fewer, larger steps. Sums only grow, so
// where it stops testing does not change the decision.
template <class S>
inline constexpr bool kReducesOnce = requires(const uint8_t* p) {
    { S::sad16_rows(p, p, ptrdiff_t{0}, 1, uint32_t{0}) } -> std::same_as<uint32_t>;
};

// Back ends that can carry rows from one line to the next offer `fourtap16_column`: several
// consecutive 4-tap lines of one block, in the same top-down order as line by line.
template <class S>
inline constexpr bool kHasFourTapColumn = requires(uint8_t* p) {
    S::fourtap16_column(p, ptrdiff_t{0}, int32_t{1});
};

template <class S, BlockMode M>
class BlockWalk {
public:
    BlockWalk(uint8_t* cur, uint8_t* other, int32_t stride, int32_t height, int32_t top_field,
              int32_t bob)
        : cur_(cur, stride),
          other_(other, stride),
          count_((height >> 1) - 1),
          first_missing_(top_field != 0 ? 1 : 2),
          bob_(bob != 0) {}

    void run(int32_t width, int32_t height) {
        copy_edge_row(cur_, width, height);
        if (M == BlockMode::pair) copy_edge_row(other_, width, height);
        for (int32_t i = 0; i < count_; i += 8) {
            const bool measured = i + 8 < count_;
            for (ptrdiff_t x = 0; x < width; x += 16) {
                if (measured && !moving(i, x)) continue;
                rebuild(cur_, i, x);
                if (M == BlockMode::pair) rebuild(other_, i, x);
            }
        }
    }

private:
    // Frame row of missing line j.
    ptrdiff_t missing_row(int32_t j) const {
        return 2 * static_cast<ptrdiff_t>(j) + first_missing_;
    }

    void copy_edge_row(const Rows& rows, int32_t width, int32_t height) const {
        const size_t bytes = static_cast<size_t>(width);
        if (first_missing_ == 1)
            std::memcpy(rows[height - 1], rows[height - 2], bytes);
        else
            std::memcpy(rows[0], rows[1], bytes);
    }

    bool moving(int32_t i, ptrdiff_t x) const {
        const ptrdiff_t top = missing_row(i) - 1;  // first row of the band, a kept row
        const ptrdiff_t stride = cur_.stride();
        const uint8_t* p = cur_[top] + x;
        const uint8_t* q = other_[top] + x;
        if constexpr (kReducesOnce<S>) {
            // A vector back end pays for every reduction of its lanes to one sum, so it sums the
            // first rows alone (a moving block usually shows there) and the rest in one go.
            if (M == BlockMode::field_sad) {
                const uint32_t first = S::sad16(p + stride, q + stride, 0);
                if (first > kFieldThreshold) return true;
                return S::sad16_rows(p + 3 * stride, q + 3 * stride, 2 * stride, 7, first) >
                       kFieldThreshold;
            }
            uint32_t sum = S::sad16(p + 2 * stride, q + 2 * stride, S::sad16(p, q, 0));
            if (sum > kFrameThreshold) return true;
            sum = S::sad16_rows(p + 4 * stride, q + 4 * stride, 2 * stride, 6, sum);
            sum = S::sad16_rows(p + stride, q + stride, 2 * stride, 8, sum);
            return sum > kFrameThreshold;
        } else {
            uint32_t sum = 0;
            if (M == BlockMode::field_sad) {
                for (int r = 1; r < 16; r += 2) {
                    sum = S::sad16(p + r * stride, q + r * stride, sum);
                    if (sum > kFieldThreshold) return true;
                }
                return false;
            }
            // Kept rows first, then missing rows, tested after each pair of rows.
            for (const int first : {0, 1}) {
                for (int r = first; r < 16; r += 4) {
                    sum = S::sad16(p + r * stride, q + r * stride, sum);
                    sum = S::sad16(p + (r + 2) * stride, q + (r + 2) * stride, sum);
                    if (sum > kFrameThreshold) return true;
                }
            }
            return false;
        }
    }

    // A moving block's lines, from the top. A full band of a 4-tap method uses the
    // 4-tap interpolator except on the plane's first and last missing lines, whose
    // outer taps would fall outside the plane; everything else is 2-tap.
    void rebuild(const Rows& rows, int32_t i, ptrdiff_t x) const {
        const int32_t remaining = count_ - i;
        const int32_t end = remaining >= 8 ? i + 8 : count_;
        const bool full_band_4tap = !bob_ && remaining >= 8;
        // Lines [first_4tap, end_4tap) take the 4-tap interpolator, the others 2-tap.
        const int32_t first_4tap = full_band_4tap ? (i > 0 ? i : 1) : end;
        const int32_t end_4tap = full_band_4tap ? (end < count_ - 1 ? end : count_ - 1) : end;
        // Locals, not members: stores through uint8_t pointers could alias the walk's fields.
        const ptrdiff_t stride = rows.stride();
        const ptrdiff_t step = 2 * stride;  // one missing line to the next
        uint8_t* above = rows[missing_row(i) - 1] + x;
        int32_t j = i;
        for (; j < first_4tap; ++j, above += step) S::avg16(above, above + step, above + stride);
        if constexpr (kHasFourTapColumn<S>) {
            if (end_4tap > j) {
                S::fourtap16_column(above, stride, end_4tap - j);
                above += (end_4tap - j) * step;
                j = end_4tap;
            }
        } else {
            for (; j < end_4tap; ++j, above += step)
                S::fourtap16(above, above + step, above + stride, step);
        }
        for (; j < end; ++j, above += step) S::avg16(above, above + step, above + stride);
    }

    Rows cur_;
    Rows other_;
    int32_t count_;
    int32_t first_missing_;
    bool bob_;
};

// A null plane, a negative width or fewer than two rows: nothing is written.
template <class S, BlockMode M>
void block_plane(uint8_t* cur, uint8_t* other, int32_t stride, int32_t width, int32_t height,
                 int32_t top_field, int32_t bob) {
    if (cur == nullptr || other == nullptr || width < 0 || height < 2) return;
    BlockWalk<S, M>(cur, other, stride, height, top_field, bob).run(width, height);
}

}  // namespace deint
