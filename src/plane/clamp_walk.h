// SPDX-License-Identifier: BSD-2-Clause
// clamp_walk.h: method 3003's walk over the blocks of a luma or chroma plane, strip by strip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/steps.h"
#include "plane/band_geometry.h"
#include "plane/block_walk.h"
#include "plane/line_average.h"
#include "plane/measure.h"
#include "plane/rows.h"

namespace deint {
// Internal linkage, as in kernels.h: each file instantiates the walks for its own back end.
namespace {

inline constexpr uint32_t kFastThreshold = 4096;  // 256 samples at a mean difference of 16

// Method 3003 reads every row as the host delivered it, while it rewrites the missing rows in
// place from the top down (`ref` may even be `cur` itself). The missing rows a line reads above
// itself are therefore kept as they were:
// the temporal average of each missing row is taken into a ring before the row is rewritten,
// for one strip of columns at a time, so that the ring is bounded. A strip takes whole rows of
// HD planes: split rows are read as pieces, past whose ends the hardware fetches in vain (x86:
// 1920 columns in two strips of 1024 cost twice the time of one). Five rows of kStrip samples:
// 10 KiB of stack; with the band decisions, the sums and the steps' frames under 16 KiB (13.3
// KiB on AVX2 by GCC 12's -fstack-usage).
inline constexpr ptrdiff_t kStrip = 2048;
inline constexpr int kRingRows = 5;  // the missing rows 4 and 2 up, the line, 2 and 4 down
inline constexpr ptrdiff_t kStripBlocks = kStrip / 16;
inline constexpr ptrdiff_t kStripWords = kStripBlocks / 32;  // 32-bit words of one bit per block

template <class S>
class ClampWalk : Measurement<S, BlockMode::kFrameSad> {
public:
    ClampWalk(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t height, int32_t top_field)
        : Measure(cur, const_cast<uint8_t*>(ref), stride, height),
          missing_parity_(top_field != 0 ? 1 : 0),
          first_(first_missing_row(top_field)) {}

    // Luma: 2003's bands and frame measurement, three kinds of block.
    void luma(int32_t width) {
        const int32_t count = block_lines(height_);
        last_ = first_ + 2 * (ptrdiff_t{count} - 1);
        walk<false>((ptrdiff_t{width} + 15) & ~ptrdiff_t{15}, count);
        copy_edge_rows(width);
    }

    // Chroma: the missing rows between two kept rows, over the columns line averaging writes,
    // in the plane's own blocks, still or moving.
    void chroma(int32_t width) {
        const ptrdiff_t w16 = width & ~15;
        const ptrdiff_t rest = width & 15;
        ptrdiff_t span = w16 + ((rest + 7) & ~7);
        if (span < 16) span = 16;
        last_ = height_ - 2;  // the last missing row with kept rows on both sides
        if ((last_ & 1) != missing_parity_) --last_;
        walk<true>(span, last_ >= first_ ? static_cast<int32_t>((last_ - first_) / 2 + 1) : 0);
        copy_edge_rows(width);
    }

private:
    using Measure = Measurement<S, BlockMode::kFrameSad>;
    using Measure::cur_;
    using Measure::height_;
    using Measure::other_;  // the reference
    enum class Kind : uint8_t { kStill, kMoving, kFast };

    // Temporal averages of the missing rows, row r in slot (r / 2) % kRingRows.
    struct Ring {
        uint8_t rows[kRingRows][kStrip];
    };

    // The decisions of one band of a strip: runs of neighbouring blocks of one kind (run r over
    // the strip's columns run_at[r] to run_at[r + 1]), which each line rebuilds run by run, and
    // the moving blocks, bit b % 32 of word b / 32 for block b.
    struct Band {
        Kind run_kind[kStripBlocks];
        int16_t run_at[kStripBlocks + 1];
        int32_t runs;
        bool all_still;
        uint32_t moving[kStripWords];
    };

    // The lines 0 to count - 1 (rows first_, first_ + 2, ...) over `span` columns (a multiple
    // of 16; of 8 in chroma), strip by strip. Each band is measured before the lines of the band
    // above it are written, so that the temporal averages a line takes into the ring can be
    // left out where no moving line reads them.
    template <bool kChroma>
    void walk(ptrdiff_t span, int32_t count) {
        for (ptrdiff_t x = 0; x < span && count > 0; x += kStrip) {
            const ptrdiff_t n = span - x < kStrip ? span - x : kStrip;
            Ring ring;
            Band bands[2];
            decide<kChroma>(bands[0], 0, count, x, n);
            for (int32_t k = 0; k < 2; ++k) take_line(ring, k, count, bands[0], nullptr, x, n);
            for (int32_t i = 0; i < count; i += 8) {
                const Band& band = bands[(i >> 3) & 1];
                Band& next = bands[((i >> 3) + 1) & 1];
                if (i + 8 < count) decide<kChroma>(next, i + 8, count, x, n);
                const int32_t end = count - i < 8 ? count : i + 8;
                for (int32_t j = i; j < end; ++j) {
                    // Line j + 2 is read by the lines j to j + 4 at most, which reach into the
                    // next band from line i + 4 on.
                    const bool reaches = j + 4 >= i + 8 && i + 8 < count;
                    take_line(ring, j + 2, count, band, reaches ? &next : nullptr, x, n);
                    line<kChroma>(ring, first_ + 2 * static_cast<ptrdiff_t>(j), x, band);
                }
            }
        }
    }

    const uint8_t* ring_row(const Ring& ring, ptrdiff_t r) const {
        return ring.rows[(r >> 1) % kRingRows];
    }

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

    ClampRows rows_of(const Ring& ring, ptrdiff_t y, ptrdiff_t x) const {
        return ClampRows{
            cur_[mirror(y - 3)] + x,
            cur_[y - 1] + x,
            cur_[y + 1] + x,
            cur_[mirror(y + 3)] + x,
            other_[y] + x,
            other_[y - 1] + x,
            other_[y + 1] + x,
            cur_[y] + x,
            ring_row(ring, mirror_missing(y - 4)),
            ring_row(ring, mirror_missing(y - 2)),
            ring_row(ring, y),
            ring_row(ring, mirror_missing(y + 2)),
            ring_row(ring, mirror_missing(y + 4)),
            cur_[y] + x,
        };
    }

    // The blocks of the band from line i, a strip of n columns at column x: 2003's frame
    // measurement. Luma carries it on to the fast threshold; chroma has no fast kind, and a last
    // block of 8 columns is never measured: it moves. The last band is never measured: every
    // block moves.
    template <bool kChroma>
    void decide(Band& band, int32_t i, int32_t count, ptrdiff_t x, ptrdiff_t n) const {
        const ptrdiff_t blocks = (n + 15) >> 4;
        if (i + 8 >= count) {
            for (ptrdiff_t w = 0; w < kStripWords; ++w) {
                const ptrdiff_t left = blocks - 32 * w;
                band.moving[w] = left >= 32 ? ~uint32_t{0}
                                 : left > 0 ? (uint32_t{1} << left) - 1
                                            : 0;
            }
            band.run_kind[0] = Kind::kMoving;
            band.run_at[0] = 0;
            band.run_at[1] = static_cast<int16_t>(n);
            band.runs = 1;
            band.all_still = false;
            return;
        }
        constexpr uint32_t kStop = kChroma ? kFrameThreshold : kFastThreshold;
        const ptrdiff_t measured = kChroma ? n >> 4 : blocks;
        const ptrdiff_t top = first_ + 2 * static_cast<ptrdiff_t>(i) - 1;
        Runs runs(band);
        if constexpr (S::kMeasure == MeasureBy::kRows) {
            uint32_t sums[kStripBlocks] = {};
            if (measured > 0) this->sums_by_rows(top, x >> 4, measured, kStop, sums);
            for (ptrdiff_t b = 0; b < measured; ++b) runs.add(b, kind_of<kChroma>(sums[b]));
        } else {
            for (ptrdiff_t b = 0; b < measured; ++b)
                runs.add(b, kind_of<kChroma>(this->block_sum(top, x + 16 * b, kStop)));
        }
        if (measured < blocks) runs.add(measured, Kind::kMoving);
        runs.finish(blocks, n);
    }

    template <bool kChroma>
    static Kind kind_of(uint32_t sum) {
        if (sum <= kFrameThreshold) return Kind::kStill;
        return kChroma || sum <= kFastThreshold ? Kind::kMoving : Kind::kFast;
    }

    // A measured band's decisions, block after block from the left, kept in registers until
    // they are stored.
    class Runs {
    public:
        explicit Runs(Band& band) : band_(band) {}

        void add(ptrdiff_t b, Kind kind) {
            if (kind == Kind::kMoving) moving_ |= uint32_t{1} << (b & 31);
            if ((b & 31) == 31) band_.moving[b >> 5] = moving_, moving_ = 0;
            if (runs_ == 0 || kind != last_) {
                band_.run_kind[runs_] = kind;
                band_.run_at[runs_++] = static_cast<int16_t>(16 * b);
                last_ = kind;
            }
        }

        void finish(ptrdiff_t blocks, ptrdiff_t n) {
            for (ptrdiff_t w = blocks >> 5; w < kStripWords; ++w)
                band_.moving[w] = moving_, moving_ = 0;
            band_.run_at[runs_] = static_cast<int16_t>(n);
            band_.runs = runs_;
            band_.all_still = runs_ == 1 && last_ == Kind::kStill;
        }

    private:
        Band& band_;
        uint32_t moving_ = 0;
        int32_t runs_ = 0;
        Kind last_ = Kind::kStill;
    };

    // Temporal averages of `bytes` columns (a multiple of 8) into `t`.
    static void average(const uint8_t* c, const uint8_t* p, uint8_t* t, ptrdiff_t bytes) {
        const ptrdiff_t groups = bytes >> 4;
        if (groups > 0) S::avg16_run(c, p, t, groups);
        if ((bytes & 15) != 0) S::avg8(c + 16 * groups, p + 16 * groups, t + 16 * groups);
    }

    // Takes the temporal averages of line k's blocks that a moving line reads into the ring,
    // before the line is rewritten: the lines that read it are in `band`, or in `next` too.
    void take_line(Ring& ring, int32_t k, int32_t count, const Band& band, const Band* next,
                   ptrdiff_t x, ptrdiff_t n) const {
        if (k >= count) return;
        const ptrdiff_t r = first_ + 2 * static_cast<ptrdiff_t>(k);
        uint8_t* t = ring.rows[(r >> 1) % kRingRows];
        const uint8_t* c = cur_[r] + x;
        const uint8_t* p = other_[r] + x;
        for (ptrdiff_t w = 0; w < kStripWords; ++w) {
            const uint32_t readers = band.moving[w] | (next != nullptr ? next->moving[w] : 0);
            for (RunsOf<uint32_t, ptrdiff_t> runs(readers, 32 * w); runs;) {
                const auto [at, length] = runs.next();
                const ptrdiff_t end = 16 * (at + length) < n ? 16 * (at + length) : n;
                average(c + 16 * at, p + 16 * at, t + 16 * at, end - 16 * at);
            }
        }
    }

    // One line of the strip, run by run. Still blocks take the temporal average straight from
    // the two planes, in place.
    template <bool kChroma>
    void line(const Ring& ring, ptrdiff_t y, ptrdiff_t x, const Band& band) const {
        if (band.all_still) {
            uint8_t* const dst = cur_[y] + x;
            S::avg16_run(dst, other_[y] + x, dst, band.run_at[1] >> 4);
            return;
        }
        const ClampRows rows = rows_of(ring, y, x);
        for (int32_t k = 0; k < band.runs; ++k) {
            const ptrdiff_t at = band.run_at[k];
            const ptrdiff_t length = band.run_at[k + 1] - at;
            const Kind kind = band.run_kind[k];
            if (kind == Kind::kStill) {
                S::avg16_run(rows.dst + at, rows.ref + at, rows.dst + at, length >> 4);
            } else if (kChroma) {
                S::clamp_chroma_run(offset(rows, at), length >> 2);
            } else if (kind == Kind::kMoving) {
                S::clamp_moving_run(offset(rows, at), length >> 2);
            } else if (y - 3 >= 0 && y + 3 <= height_ - 1) {
                fourtap16_run<S>(rows.above + at, rows.below + at, rows.dst + at, 2 * cur_.stride(),
                                 length >> 4);
            } else {
                fourtap_mirrored(offset(rows, at), length >> 4);
            }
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
        EdgeRows::missing(height_, missing_parity_).copy(cur_, height_, width);
    }

    int32_t missing_parity_;
    ptrdiff_t first_;  // rows of the first and the last rebuilt line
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
