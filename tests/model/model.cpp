// SPDX-License-Identifier: BSD-2-Clause
// model.cpp: the per-sample model of the kernels, the plane walks and the frame job.
#include "model/model.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace model {
namespace {

// The field measurement sums 8 rows of 16 samples, so 256 is a mean difference of 2 per sample. A
// sum equal to the threshold still counts as still.
constexpr int kFieldThreshold = 256;
// Twice the field threshold because twice as many rows are summed, which keeps the mean at 2 per
// sample.
constexpr int kFrameThreshold = 512;

int average(int p, int q) { return (p + q) >> 1; }

// Row `r` of a plane, with pointer-sized arithmetic so negative strides work.
template <class T>
T* row_of(T* plane, int32_t stride, ptrdiff_t r) {
    return plane + r * static_cast<ptrdiff_t>(stride);
}

// One group of `n` averages: all sources read first, then all destinations written.
void average_group(const uint8_t* above, const uint8_t* below, uint8_t* dst, int n) {
    // The buffer caps n at 16. Staging the results here keeps the outcome defined when dst
    // overlaps a source row.
    uint8_t out[16];
    for (int k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(average(above[k], below[k]));
    for (int k = 0; k < n; ++k) dst[k] = out[k];
}

void row_average(const uint8_t* above, const uint8_t* below, uint8_t* dst, int32_t count,
                 int group) {
    // Whole groups are written, so dst needs room for count rounded up to the group size, and for
    // one group even when count is 0.
    const int64_t groups = row_groups(count, group);
    for (int64_t g = 0; g < groups; ++g)
        average_group(above + g * group, below + g * group, dst + g * group, group);
}

}  // namespace

// The body runs before the test, so zero or negative counts give one group; 17 samples in groups
// of 16 give two. The 64-bit remainder cannot overflow when a group is subtracted from a very
// negative count.
int64_t row_groups(int32_t count, int group) {
    int64_t groups = 0;
    int64_t left = count;
    do {
        ++groups;
        left -= group;
    } while (left > 0);
    return groups;
}

void bob_1row_8x(const uint8_t* above, const uint8_t* below, uint8_t* dst, int32_t count) {
    row_average(above, below, dst, count, 8);
}

void bob_1row_16x(const uint8_t* above, const uint8_t* below, uint8_t* dst, int32_t count) {
    row_average(above, below, dst, count, 16);
}

void bob_block_1row_8(const uint8_t* above, const uint8_t* below, uint8_t* dst) {
    // Two groups of four rather than one of eight: with overlapping rows, the second group sees
    // what the first has written.
    average_group(above, below, dst, 4);
    average_group(above + 4, below + 4, dst + 4, 4);
}

void bob_block_1row_16(const uint8_t* above, const uint8_t* below, uint8_t* dst, int32_t) {
    average_group(above, below, dst, 16);
}

void bob_block_16x8(const uint8_t* above, const uint8_t* below, uint8_t* dst, int32_t stride) {
    // Rows of one field lie two strides apart, so each step moves above, below and dst to the next
    // line of their own field.
    const ptrdiff_t step = 2 * static_cast<ptrdiff_t>(stride);
    for (int r = 0; r < 8; ++r)
        average_group(above + r * step, below + r * step, dst + r * step, 16);
}

// Like row_groups, this handles at least one row, even for rows <= 0. The stride is the distance
// between measured rows, so a caller passes twice the plane stride to stay in one field.
uint32_t calc_sad(const uint8_t* p, const uint8_t* q, int32_t rows, int32_t stride) {
    uint32_t sum = 0;
    int64_t left = rows;
    do {
        for (int k = 0; k < 16; ++k) sum += static_cast<uint32_t>(std::abs(p[k] - q[k]));
        p += stride;
        q += stride;
        --left;
    } while (left > 0);
    return sum;
}

void fourtap_block_1row_16(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                           int32_t stride) {
    // The outer taps are the next kept rows outwards, three rows from dst, so both must exist in
    // the plane.
    const ptrdiff_t outer = 2 * static_cast<ptrdiff_t>(stride);
    for (int word = 0; word < 16; word += 4) {
        uint8_t out[4];
        for (int k = word; k < word + 4; ++k) {
            const int m = average(above[k], below[k]);
            const int o = average(above[k - outer], below[k + outer]);
            // Weights 5 and -1 sum to 4, which the final shift divides out. With m = 100 and o =
            // 60, t is 440 and the result 110. With m = 255 and o = 0, t is 1275, and the clamp to
            // 1023 makes it 255 instead of wrapping in the cast.
            int t = 5 * m - o;
            if (t < 0) t = 0;
            if (t > 1023) t = 1023;
            out[k - word] = static_cast<uint8_t>(t >> 2);
        }
        for (int k = 0; k < 4; ++k) dst[word + k] = out[k];
    }
}

// Columns that bob_row really writes for a width: 5 gives 16, 20 gives 24 and 28 gives 32. Even
// width 0 gives 16, since the 16-sample pass always handles one group.
int32_t bob_row_extent(int32_t width) {
    const int32_t w16 = width & ~15;
    const int32_t rest = width & 15;
    int32_t end = w16 < 16 ? 16 : w16;
    if (rest != 0 && w16 + 8 * ((rest + 7) / 8) > end) end = w16 + 8 * ((rest + 7) / 8);
    return end;
}

namespace {

// A rebuilt row of the line averager: 16-sample groups over the width rounded down to 16,
// then 8-sample groups over the rest.
void bob_row(const uint8_t* above, const uint8_t* below, uint8_t* dst, int32_t width) {
    const int32_t w16 = width & ~15;
    // For widths below 16, w16 is 0 and this still writes 16 samples; the 8-sample pass then
    // rewrites the leading ones with the same values, as the source rows are unchanged.
    bob_1row_16x(above, below, dst, w16);
    if (width % 16 != 0) bob_1row_8x(above + w16, below + w16, dst + w16, width % 16);
}

}  // namespace

// Works in place and reads only kept rows. Averaged rows are written out to bob_row_extent(width),
// so rows need that much room, while copied edge rows get exactly width bytes.
void bob(uint8_t* plane, int32_t stride, int32_t width, int32_t height, int32_t topField) {
    if (plane == nullptr || width < 0 || height < 2) return;
    const size_t bytes = static_cast<size_t>(width);
    auto row = [&](ptrdiff_t r) { return row_of(plane, stride, r); };
    const ptrdiff_t h = height;
    if (h % 2 == 0) {
        // The edge row first, then count = (h >> 1) - 1 lines from the top.
        if (topField != 0)
            std::memcpy(row(h - 1), row(h - 2), bytes);
        else
            std::memcpy(row(0), row(1), bytes);
        // First kept row that has a missing row below it. For height 8, the top field rebuilds
        // rows 1, 3 and 5 and copies row 7; the bottom field rebuilds 2, 4 and 6 and copies row 0.
        ptrdiff_t a = topField != 0 ? 0 : 1;
        for (int32_t line = 0; line < (height >> 1) - 1; ++line, a += 2)
            bob_row(row(a), row(a + 2), row(a + 1), width);
        return;
    }
    // Odd height: missing rows between two kept rows are averaged, a missing row at an edge
    // copies its one kept neighbour, kept rows are never written.
    if (topField != 0) {
        for (ptrdiff_t r = 1; r <= h - 2; r += 2) bob_row(row(r - 1), row(r + 1), row(r), width);
        return;
    }
    // With the bottom field kept, both edge rows are missing. At height 3 both copy row 1 and the
    // loop below does not run.
    std::memcpy(row(0), row(1), bytes);
    std::memcpy(row(h - 1), row(h - 2), bytes);
    for (ptrdiff_t r = 2; r <= h - 3; r += 2) bob_row(row(r - 1), row(r + 1), row(r), width);
}

namespace {

enum class Measure { kField, kFrame };

// Block walk shared by the three entry points below, which fill the fields by position, so the
// field order matters. Both planes have the same stride and size.
struct Walk {
    uint8_t* cur;
    uint8_t* other;  // the reference (only read) or the partner
    // When set, the partner is rebuilt too, using the decision measured once for both planes.
    bool pair;
    Measure measure;
    int32_t stride, width, height;
    bool top;
    // Selects the two-tap average for full bands; otherwise inner lines use the four-tap filter.
    bool bob;

    // Missing lines between two kept rows, without the edge row: 7 for height 16, 0 for height 2.
    int32_t count() const { return (height >> 1) - 1; }
    // Frame row of missing line j; its kept neighbours are d(j) - 1 and d(j) + 1.
    ptrdiff_t d(ptrdiff_t j) const { return top ? 2 * j + 1 : 2 * j + 2; }
    uint8_t* row(uint8_t* plane, ptrdiff_t r) const { return row_of(plane, stride, r); }

    void copy_edge_row(uint8_t* plane) const {
        const size_t bytes = static_cast<size_t>(width);
        if (top)
            std::memcpy(row(plane, height - 1), row(plane, height - 2), bytes);
        else
            std::memcpy(row(plane, 0), row(plane, 1), bytes);
    }

    // The field measurement: the band's eight missing rows, one row per call, from the top.
    bool field_moving(int32_t i, int32_t x) const {
        uint32_t sum = 0;
        for (int r = 0; r < 8; ++r) {
            const ptrdiff_t fr = d(i) + 2 * r;
            sum += calc_sad(row(cur, fr) + x, row(other, fr) + x, 1, stride);
            // The sum only grows, so stopping early cannot change the answer.
            if (sum > kFieldThreshold) return true;
        }
        return false;
    }

    // The frame measurement: the eight kept rows, then the eight missing rows, two per call.
    bool frame_moving(int32_t i, int32_t x) const {
        const ptrdiff_t a = d(i) - 1;
        uint32_t sum = 0;
        for (int half = 0; half < 2; ++half) {
            for (int call = 0; call < 4; ++call) {
                // Each call covers rows fr and fr + 2, hence the step of 4. With the top field and
                // i = 0, the first half starts at rows 0, 4, 8 and 12, the second at 1, 5, 9 and
                // 13.
                const ptrdiff_t fr = a + half + 4 * call;
                sum += calc_sad(row(cur, fr) + x, row(other, fr) + x, 2, 2 * stride);
                if (sum > kFrameThreshold) return true;
            }
        }
        return false;
    }

    void rebuild(uint8_t* plane, int32_t i, int32_t x) const {
        const int32_t remaining = count() - i;
        if (!bob && remaining >= 8) {
            for (int32_t j = i; j < i + 8; ++j) {
                const uint8_t* above = row(plane, d(j) - 1) + x;
                const uint8_t* below = row(plane, d(j) + 1) + x;
                uint8_t* dst = row(plane, d(j)) + x;
                // The first and last lines lack an outer kept row, so they use the plain average.
                // For height 18 there are 8 lines: 0 and 7 are averaged, 1 to 6 take four taps.
                if (j <= 0 || j > (height >> 1) - 3)
                    bob_block_1row_16(above, below, dst, stride);
                else
                    fourtap_block_1row_16(above, below, dst, stride);
            }
        } else if (remaining >= 8) {
            bob_block_16x8(row(plane, d(i) - 1) + x, row(plane, d(i) + 1) + x, row(plane, d(i)) + x,
                           stride);
        } else {
            // A band shorter than eight lines is averaged whatever the bob flag says.
            for (int32_t j = i; j < count(); ++j)
                bob_block_1row_16(row(plane, d(j) - 1) + x, row(plane, d(j) + 1) + x,
                                  row(plane, d(j)) + x, stride);
        }
    }

    void run() const {
        if (cur == nullptr || other == nullptr || width < 0 || height < 2) return;
        copy_edge_row(cur);
        if (pair) copy_edge_row(other);
        for (int32_t i = 0; i < count(); i += 8) {
            for (int32_t x = 0; x < width; x += 16) {
                bool moving = true;  // the last band is never measured
                // The comparison is strict, so a final band of exactly eight lines is also rebuilt
                // unmeasured.
                if (i + 8 < count())
                    moving = measure == Measure::kField ? field_moving(i, x) : frame_moving(i, x);
                // A still block keeps its delivered missing rows, so both fields stay woven
                // together.
                if (!moving) continue;
                // Measurement must come before this, because rebuilding overwrites the missing
                // rows it compares.
                rebuild(cur, i, x);
                if (pair) rebuild(other, i, x);
            }
        }
    }
};

}  // namespace

void block_field_sad(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t width,
                     int32_t height, int32_t topField, int32_t bob) {
    // The const_cast only fits the shared field type: with pair false, nothing is written through
    // other.
    Walk{cur,     const_cast<uint8_t*>(ref),
         false,   Measure::kField,
         stride,  width,
         height,  topField != 0,
         bob != 0}
        .run();
}

void block_frame_sad(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t width,
                     int32_t height, int32_t topField, int32_t bob) {
    Walk{cur,     const_cast<uint8_t*>(ref),
         false,   Measure::kFrame,
         stride,  width,
         height,  topField != 0,
         bob != 0}
        .run();
}

void block_pair(uint8_t* cur, uint8_t* partner, int32_t stride, int32_t width, int32_t height,
                int32_t topField, int32_t bob) {
    Walk{cur, partner, true, Measure::kFrame, stride, width, height, topField != 0, bob != 0}.run();
}

const Method* find_method(int32_t method) {
    for (const Method& m : kMethodRows)
        if (m.id == method) return &m;
    return nullptr;
}

bool knows_method(int32_t method) { return find_method(method) != nullptr; }

void deinterlace_frame(const DeinterlaceParams& job) {
    // An odd last luma row is left untouched. Chroma may still have an odd row count: height 10
    // gives 5 rows in format 0, which takes the odd-height path of bob.
    const int32_t h = job.height & ~1;
    const int32_t top = job.field == 0 ? 1 : 0;
    const int32_t w = job.width;
    const int32_t s = job.lumaStride;
    const Method* m = find_method(job.method);
    const int32_t two_tap = m != nullptr && m->two_tap ? 1 : 0;
    // An unknown method leaves luma alone, but chroma is still line-averaged below.
    switch (m != nullptr ? m->luma : Luma::kUnchanged) {
        case Luma::kUnchanged:
            break;
        case Luma::kLineAverage:
            bob(job.curY, s, w, h, top);
            break;
        case Luma::kFieldSad:
            block_field_sad(job.curY, job.refY, s, w, h, top, two_tap);
            break;
        case Luma::kFrameSad:
            block_frame_sad(job.curY, job.refY, s, w, h, top, two_tap);
            break;
        case Luma::kPair:
            block_pair(job.curY, job.refY, s, w, h, top, two_tap);
            break;
        case Luma::kClamp:
            block_clamp(job.curY, job.refY, s, w, h, top);
            break;
    }
    const int32_t cw = (job.chromaFormat == 0 || job.chromaFormat == 1) ? (w >> 1) : w;
    const int32_t ch = job.chromaFormat == 0 ? (h >> 1) : h;
    if (m != nullptr && m->clamp_chroma) {
        clamp_rows(job.curU, job.refU, job.chromaStride, cw, ch, top);
        clamp_rows(job.curV, job.refV, job.chromaStride, cw, ch, top);
        return;
    }
    // Chroma is averaged without any motion test, and a null plane is skipped on its own.
    bob(job.curU, job.chromaStride, cw, ch, top);
    bob(job.curV, job.chromaStride, cw, ch, top);
    if (m != nullptr && m->luma == Luma::kPair) {
        bob(job.refU, job.chromaStride, cw, ch, top);
        bob(job.refV, job.chromaStride, cw, ch, top);
    }
}

}  // namespace model
