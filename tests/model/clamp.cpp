// SPDX-License-Identifier: BSD-2-Clause
// clamp.cpp: the per-sample model of method 3003, the rebuild clamped around the temporal average.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/model.h"

namespace model {
namespace {

constexpr int kStaticSum = 512;  // the frame measurement's threshold: at most this is static
constexpr int kFastSum = 4096;   // above this a moving block is fast: the plain 4-tap

enum class Kind { still, moving, fast };

// The planes as the host delivered them: every sample the method reads comes from here, so no
// rewritten row is ever read, whatever the order of writes (and `ref` may be `cur` itself).
struct Delivered {
    int32_t height;
    int32_t first, last;  // rows of the first and the last rebuilt line
    // `span` columns of the rows the method reads: the rebuilt lines and the kept rows around
    // them (empty for the others, the edge rows among them).
    std::vector<std::vector<uint8_t>> cur_rows, ref_rows;

    Delivered(const uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t h, int32_t span,
              int32_t first_row, int32_t last_row)
        : height(h),
          first(first_row),
          last(last_row),
          cur_rows(static_cast<size_t>(h)),
          ref_rows(static_cast<size_t>(h)) {
        for (int32_t y = first - 1; last >= first && y <= last + 1; ++y) {
            const uint8_t* c = cur + static_cast<ptrdiff_t>(y) * stride;
            const uint8_t* p = ref + static_cast<ptrdiff_t>(y) * stride;
            cur_rows[static_cast<size_t>(y)].assign(c, c + span);
            ref_rows[static_cast<size_t>(y)].assign(p, p + span);
        }
    }

    // A kept row outside the plane is mirrored back inside, about row 0 and row h - 1, which
    // keeps its field.
    int32_t mirror(int32_t r) const {
        while (r < 0 || r > height - 1) r = r < 0 ? -r : 2 * (height - 1) - r;
        return r;
    }
    // A missing row outside the rebuilt lines (the edge row, or past the plane) is mirrored
    // about the kept row beyond the first or the last line: the edge row is never read.
    int32_t mirror_missing(int32_t r) const {
        while (r < first || r > last) r = r < first ? 2 * (first - 1) - r : 2 * (last + 1) - r;
        return r;
    }
    int c(int32_t r, int32_t x) const { return cur_rows.at(static_cast<size_t>(mirror(r))).at(x); }
    int p(int32_t r, int32_t x) const { return ref_rows.at(static_cast<size_t>(mirror(r))).at(x); }
    // The temporal average of row r, a row of the missing field.
    int t(int32_t r, int32_t x) const {
        const auto m = static_cast<size_t>(mirror_missing(r));
        return (ref_rows.at(m).at(x) + cur_rows.at(m).at(x)) >> 1;
    }

    int fourtap(int32_t y, int32_t x) const {
        const int m = (c(y - 1, x) + c(y + 1, x)) >> 1;
        const int o = (c(y - 3, x) + c(y + 3, x)) >> 1;
        return std::clamp(5 * m - o, 0, 1023) >> 2;
    }

    // The kept rows' low-pass plus the temporal averages' high-pass, in 16-bit lanes:
    // (34 (c + e) - 2 (c3 + e3) + 22 t - 15 (t-2 + t+2) + 4 (t-4 + t+4)) / 64.
    int high_frequency(int32_t y, int32_t x) const {
        const int s = 34 * (c(y - 1, x) + c(y + 1, x)) - 2 * (c(y - 3, x) + c(y + 3, x)) +
                      22 * t(y, x) - 15 * (t(y - 2, x) + t(y + 2, x)) +
                      4 * (t(y - 4, x) + t(y + 4, x));
        return std::clamp(s, 0, 255 * 64) >> 6;
    }

    // `centre` clamped to the band around the temporal average that the temporal and the
    // spatial differences allow.
    int clamped(int32_t y, int32_t x, int centre) const {
        const int above = c(y - 1, x), below = c(y + 1, x);
        const int n = c(y, x), prev = p(y, x);
        const int d = (prev + n) >> 1;
        int diff = std::max(std::abs(prev - n) >> 1,
                            (std::abs(p(y - 1, x) - above) + std::abs(p(y + 1, x) - below)) >> 1);
        const int b = t(y - 2, x) - above, f = t(y + 2, x) - below;
        const int mx = std::max({d - above, d - below, std::min(b, f)});
        const int mn = std::min({d - above, d - below, std::max(b, f)});
        diff = std::max({diff, mn, -mx});
        return std::clamp(centre, d - diff, d + diff);
    }
};

uint8_t* row_of(uint8_t* plane, int32_t stride, int32_t r) {
    return plane + static_cast<ptrdiff_t>(r) * stride;
}

}  // namespace

void block_clamp(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t width, int32_t height,
                 int32_t topField) {
    if (cur == nullptr || ref == nullptr || width < 0 || height < 2) return;
    const int32_t span = (width + 15) & ~15;
    const int32_t count = (height >> 1) - 1;
    const int32_t first = topField != 0 ? 1 : 2;  // frame row of missing line 0
    const Delivered in(cur, ref, stride, height, span, first, first + 2 * (count - 1));
    for (int32_t i = 0; i < count; i += 8) {
        for (int32_t x0 = 0; x0 < width; x0 += 16) {
            Kind kind = Kind::moving;  // the last band is never measured
            if (i + 8 < count) {
                int sum = 0;
                for (int32_t r = first + 2 * i - 1; r < first + 2 * i + 15; ++r)
                    for (int32_t x = x0; x < x0 + 16; ++x) sum += std::abs(in.c(r, x) - in.p(r, x));
                kind = sum <= kStaticSum ? Kind::still
                       : sum <= kFastSum ? Kind::moving
                                         : Kind::fast;
            }
            for (int32_t j = i; j < std::min(i + 8, count); ++j) {
                const int32_t y = first + 2 * j;
                uint8_t* dst = row_of(cur, stride, y);
                for (int32_t x = x0; x < x0 + 16; ++x) {
                    int v;
                    if (kind == Kind::still)
                        v = in.t(y, x);
                    else if (kind == Kind::fast)
                        v = in.fourtap(y, x);
                    else
                        v = in.clamped(y, x, in.high_frequency(y, x));
                    dst[x] = static_cast<uint8_t>(v);
                }
            }
        }
    }
    const size_t bytes = static_cast<size_t>(width);
    if (topField != 0)
        std::memcpy(row_of(cur, stride, height - 1), row_of(cur, stride, height - 2), bytes);
    else
        std::memcpy(row_of(cur, stride, 0), row_of(cur, stride, 1), bytes);
}

void clamp_rows(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t width, int32_t height,
                int32_t topField) {
    if (cur == nullptr || width < 0 || height < 2) return;
    if (ref == nullptr) {
        bob(cur, stride, width, height, topField);
        return;
    }
    const int32_t span = bob_row_extent(width);
    const int32_t missing = topField != 0 ? 1 : 0;  // parity of the missing rows
    const int32_t first = missing != 0 ? 1 : 2;     // frame row of missing line 0
    int32_t last = height - 2;  // the last missing row with kept rows on both sides
    if ((last & 1) != missing) --last;
    const int32_t count = last >= first ? (last - first) / 2 + 1 : 0;
    const Delivered in(cur, ref, stride, height, span, first, last);
    // Blocks of 16 columns over the extent, bands of eight lines: a block is still when its
    // band's sixteen rows differ from the reference by at most the frame threshold; the last
    // band and a last block of 8 columns are never measured.
    for (int32_t i = 0; i < count; i += 8) {
        for (int32_t x0 = 0; x0 < span; x0 += 16) {
            const int32_t x1 = std::min(x0 + 16, span);
            bool still = false;
            if (i + 8 < count && x1 - x0 == 16) {
                int sum = 0;
                for (int32_t r = first + 2 * i - 1; r < first + 2 * i + 15; ++r)
                    for (int32_t x = x0; x < x1; ++x) sum += std::abs(in.c(r, x) - in.p(r, x));
                still = sum <= kStaticSum;
            }
            for (int32_t j = i; j < std::min(i + 8, count); ++j) {
                const int32_t y = first + 2 * j;
                uint8_t* dst = row_of(cur, stride, y);
                for (int32_t x = x0; x < x1; ++x)
                    dst[x] = static_cast<uint8_t>(
                        still ? in.t(y, x)
                              : in.clamped(y, x, (in.c(y - 1, x) + in.c(y + 1, x)) >> 1));
            }
        }
    }
    // Missing rows at the edges copy their one kept neighbour.
    const size_t bytes = static_cast<size_t>(width);
    if (missing == 0) std::memcpy(row_of(cur, stride, 0), row_of(cur, stride, 1), bytes);
    if (((height - 1) & 1) == missing)
        std::memcpy(row_of(cur, stride, height - 1), row_of(cur, stride, height - 2), bytes);
}

}  // namespace model
