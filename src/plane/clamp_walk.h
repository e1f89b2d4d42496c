// SPDX-License-Identifier: BSD-2-Clause
// clamp_walk.h: method 3003's walks, the luma blocks and the chroma rows, in strips of columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/clamp_vectors.h"
#include "kernels/clamp_words.h"
#include "kernels/word_steps.h"
#include "plane/block_walk.h"
#include "plane/line_average.h"
#include "plane/measure.h"
#include "plane/rows.h"

namespace deint {
// Internal linkage, as in kernels.h: each file instantiates the walks for its own back end.
namespace {

// Method 3003's samples on back end S: the word back ends (swar, armv6) take words over their
// primitives, the media instructions' saturating and lane operations; the vector back ends take
// the compiler's vectors.
template <class S>
struct ClampStepsOf {
    using type = ClampVectorsFor<S>;
};
template <class P>
struct ClampStepsOf<WordSteps<P>> {
    using type = ClampWords<P>;
};

inline constexpr uint32_t kFastThreshold = 4096;  // 256 samples at a mean difference of 16

// Method 3003 reads every row as the host delivered it, while it rewrites the missing rows in
// place from the top down (`ref` may even be `cur` itself). The missing rows a line reads above
// itself are therefore kept as they were:
// the temporal average of each missing row is taken into a ring before the row is rewritten,
// for one strip of columns at a time, so that the ring is bounded. Five rows of kStrip
// samples: 5 KiB of stack, with the block decisions and the rows' pointers under 6 KiB.
inline constexpr ptrdiff_t kStrip = 1024;
inline constexpr int kRingRows = 5;  // the missing rows 4 and 2 up, the line, 2 and 4 down

template <class S>
class ClampWalk {
public:
    ClampWalk(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t height, int32_t top_field)
        : cur_(cur, stride),
          ref_(const_cast<uint8_t*>(ref), stride),
          height_(height),
          missing_parity_(top_field != 0 ? 1 : 0) {}

    // Luma: 2003's bands and frame measurement, three kinds of block.
    void luma(int32_t width) {
        const ptrdiff_t span = (ptrdiff_t{width} + 15) & ~ptrdiff_t{15};
        const int32_t count = (height_ >> 1) - 1;
        const ptrdiff_t first = missing_parity_ != 0 ? 1 : 2;  // row of missing line 0
        first_ = first;
        last_ = first + 2 * (ptrdiff_t{count} - 1);
        for (ptrdiff_t x = 0; x < span && count > 0; x += kStrip) {
            const ptrdiff_t n = span - x < kStrip ? span - x : kStrip;
            Ring ring;
            fill_ring(ring, x, n, first + 4);
            for (int32_t i = 0; i < count; i += 8) {
                const int64_t blocks = n >> 4;
                // The last band is never measured: every block moves.
                const bool measured = i + 8 < count;
                Decisions kinds;
                const ptrdiff_t top = first + 2 * static_cast<ptrdiff_t>(i) - 1;
                for (int64_t b = 0; measured && b < blocks; ++b)
                    kinds.kind[b] = measure(top, x + 16 * b);
                const int32_t end = count - i < 8 ? count : i + 8;
                for (int32_t j = i; j < end; ++j) {
                    const ptrdiff_t y = first + 2 * static_cast<ptrdiff_t>(j);
                    fill_ring(ring, x, n, y + 4);
                    if (measured)
                        luma_line(ring, y, x, blocks, kinds);
                    else
                        Clamp::moving_run(rows_of(ring, y, x), 4 * blocks);
                }
            }
        }
        copy_edge_rows(width);
    }

    // Chroma: every missing row between two kept rows, over the columns line averaging writes.
    void chroma(int32_t width) {
        const int32_t w16 = width & ~15;
        const int32_t rest = width & 15;
        ptrdiff_t span = w16 + ((rest + 7) & ~7);
        if (span < 16) span = 16;
        first_ = missing_parity_ != 0 ? 1 : 2;
        last_ = height_ - 2;  // the last missing row with kept rows on both sides
        if ((last_ & 1) != missing_parity_) --last_;
        for (ptrdiff_t x = 0; x < span && last_ >= first_; x += kStrip) {
            const ptrdiff_t n = span - x < kStrip ? span - x : kStrip;
            Ring ring;
            fill_ring(ring, x, n, first_ + 2);
            for (ptrdiff_t y = first_; y <= last_; y += 2) {
                fill_ring(ring, x, n, y + 2);
                ClampRows r = rows_of(ring, y, x);
                Clamp::chroma_run(r, n >> 2);
            }
        }
        copy_edge_rows(width);
    }

private:
    using Clamp = typename ClampStepsOf<S>::type;
    enum class Kind : uint8_t { kStill, kMoving, kFast };

    // Temporal averages of the missing rows, row r in slot (r / 2) % kRingRows; `next` is the
    // next row to take.
    struct Ring {
        uint8_t rows[kRingRows][kStrip];
        ptrdiff_t next = -1;
    };

    // Only measured bands fill it: a loop that set every block of the last band alike would
    // become a call of memset, which the library does not import.
    struct Decisions {
        Kind kind[kStrip / 16];
    };

    // A kept row r mirrored back inside the plane, about row 0 and row h - 1: it stays in its
    // field.
    ptrdiff_t mirror(ptrdiff_t r) const {
        const ptrdiff_t last = height_ - 1;
        while (r < 0 || r > last) r = r < 0 ? -r : 2 * last - r;
        return r;
    }

    // A missing row outside the rebuilt lines (the edge row, or past the plane) mirrored about
    // the kept row beyond the first or the last line: the edge row is never read.
    ptrdiff_t mirror_missing(ptrdiff_t r) const {
        while (r < first_ || r > last_) r = r < first_ ? 2 * (first_ - 1) - r : 2 * (last_ + 1) - r;
        return r;
    }

    const uint8_t* ring_row(const Ring& ring, ptrdiff_t r) const {
        return ring.rows[(r >> 1) % kRingRows];
    }

    // Takes the temporal averages of the rebuilt rows up to row `upto` of the strip at column x,
    // n samples (a multiple of 8), before any of them is rewritten.
    void fill_ring(Ring& ring, ptrdiff_t x, ptrdiff_t n, ptrdiff_t upto) const {
        if (ring.next < 0) ring.next = first_;
        if (upto > last_) upto = last_;
        for (; ring.next <= upto; ring.next += 2) {
            uint8_t* t = ring.rows[(ring.next >> 1) % kRingRows];
            const uint8_t* c = cur_[ring.next] + x;
            const uint8_t* p = ref_[ring.next] + x;
            const int64_t groups = n >> 4;
            if (groups > 0) S::avg16_run(c, p, t, groups);
            if ((n & 15) != 0) S::avg8(c + 16 * groups, p + 16 * groups, t + 16 * groups);
        }
    }

    ClampRows rows_of(const Ring& ring, ptrdiff_t y, ptrdiff_t x) const {
        return ClampRows{
            cur_[mirror(y - 3)] + x,
            cur_[y - 1] + x,
            cur_[y + 1] + x,
            cur_[mirror(y + 3)] + x,
            ref_[y] + x,
            ref_[y - 1] + x,
            ref_[y + 1] + x,
            cur_[y] + x,
            ring_row(ring, mirror_missing(y - 4)),
            ring_row(ring, mirror_missing(y - 2)),
            ring_row(ring, y),
            ring_row(ring, mirror_missing(y + 2)),
            ring_row(ring, mirror_missing(y + 4)),
            cur_[y] + x,
        };
    }

    // 2003's frame measurement (the band's kept rows, then its missing rows, a pair at a time),
    // carried on to the fast threshold.
    Kind measure(ptrdiff_t top, ptrdiff_t x) const {
        const ptrdiff_t stride = cur_.stride();
        uint32_t sum = 0;
        for (int half = 0; half < 2; ++half) {
            for (int pair = 0; pair < 4; ++pair) {
                const ptrdiff_t r = top + half + 4 * pair;
                const uint8_t* c = cur_[r] + x;
                const uint8_t* o = ref_[r] + x;
                sum = S::sad16(c + 2 * stride, o + 2 * stride, S::sad16(c, o, sum));
                if (sum > kFastThreshold) return Kind::kFast;
            }
        }
        return sum > kFrameThreshold ? Kind::kMoving : Kind::kStill;
    }

    // One line of the strip, in runs of blocks of one kind.
    void luma_line(const Ring& ring, ptrdiff_t y, ptrdiff_t x, int64_t blocks,
                   const Decisions& kinds) const {
        const ClampRows rows = rows_of(ring, y, x);
        const bool outer_inside = y - 3 >= 0 && y + 3 <= height_ - 1;
        for (int64_t b = 0; b < blocks;) {
            const Kind kind = kinds.kind[b];
            int64_t run = 1;
            while (b + run < blocks && kinds.kind[b + run] == kind) ++run;
            const ptrdiff_t at = 16 * b;
            if (kind == Kind::kStill) {
                std::memcpy(rows.dst + at, rows.t + at, static_cast<size_t>(16 * run));
            } else if (kind == Kind::kMoving) {
                Clamp::moving_run(offset(rows, at), 4 * run);
            } else if (outer_inside) {
                fourtap16_run<S>(rows.above + at, rows.below + at, rows.dst + at, 2 * cur_.stride(),
                                 run);
            } else {
                fourtap_mirrored(offset(rows, at), run);
            }
            b += run;
        }
    }

    static ClampRows offset(const ClampRows& r, ptrdiff_t at) {
        return ClampRows{r.above3 + at,  r.above + at,     r.below + at,     r.below3 + at,
                         r.ref + at,     r.ref_above + at, r.ref_below + at, r.n + at,
                         r.t_up4 + at,   r.t_up2 + at,     r.t + at,         r.t_down2 + at,
                         r.t_down4 + at, r.dst + at};
    }

    // The back end's 4-tap step where an outer row is mirrored (the first and last lines): the
    // four rows of each block are laid out 16 bytes apart, as the step reads them.
    static void fourtap_mirrored(const ClampRows& r, int64_t blocks) {
        for (ptrdiff_t at = 0; at < static_cast<ptrdiff_t>(16 * blocks); at += 16) {
            alignas(16) uint8_t staged[64];
            std::memcpy(staged, r.above3 + at, 16);
            std::memcpy(staged + 16, r.above + at, 16);
            std::memcpy(staged + 32, r.below + at, 16);
            std::memcpy(staged + 48, r.below3 + at, 16);
            S::fourtap16(staged + 16, staged + 32, r.dst + at, 16);
        }
    }

    // Missing rows at the edges copy their one kept neighbour.
    void copy_edge_rows(int32_t width) const {
        const size_t bytes = static_cast<size_t>(width);
        if (missing_parity_ == 0) std::memcpy(cur_[0], cur_[1], bytes);
        if (((height_ - 1) & 1) == missing_parity_)
            std::memcpy(cur_[height_ - 1], cur_[height_ - 2], bytes);
    }

    Rows cur_;
    Rows ref_;
    int32_t height_;
    int32_t missing_parity_;
    ptrdiff_t first_ = 0;  // rows of the first and the last rebuilt line
    ptrdiff_t last_ = -1;
};

// Method 3003's luma plane. A null plane, a negative width or fewer than two rows: nothing is
// written.
template <class S>
[[gnu::noinline]] void clamp_plane(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t width,
                                   int32_t height, int32_t top_field) {
    if (cur == nullptr || ref == nullptr || width < 0 || height < 2) return;
    ClampWalk<S>(cur, ref, stride, height, top_field).luma(width);
}

// Method 3003's chroma plane; line averaging without a reference.
template <class S>
[[gnu::noinline]] void clamp_rows_plane(uint8_t* cur, const uint8_t* ref, int32_t stride,
                                        int32_t width, int32_t height, int32_t top_field) {
    if (ref == nullptr) {
        bob_plane<S>(cur, stride, width, height, top_field);
        return;
    }
    if (cur == nullptr || width < 0 || height < 2) return;
    ClampWalk<S>(cur, ref, stride, height, top_field).chroma(width);
}

}  // namespace
}  // namespace deint
