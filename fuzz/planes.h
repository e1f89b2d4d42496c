// SPDX-License-Identifier: BSD-2-Clause
// planes.h: fuzzing helpers: input bytes, planes in exact-size allocations, and the byte-for-byte
// check of what a plane routine may and may not have changed.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "deinterlace_host.h"

// The harness's own per-byte loops need no coverage feedback or sanitizer checks (they touch only
// the harness's buffers); libFuzzer's comparison hooks on every byte would cost more than the call
// under test.
#if defined(__clang__)
#define FUZZ_HARNESS_LOOP __attribute__((no_sanitize("coverage", "address", "undefined")))
#else
#define FUZZ_HARNESS_LOOP
#endif

namespace fuzz {

// The fuzzer's bytes, read front to back; past the end every read gives 0.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t u16() { return byte() | (uint32_t{byte()} << 8); }
    bool flag() { return (byte() & 1) != 0; }

    template <class T, size_t N>
    T pick(const T (&items)[N]) {
        return items[byte() % N];
    }

    // FNV-1a of the bytes not read yet: the seed of the plane contents.
    uint64_t rest_hash() {
        uint64_t h = 1469598103934665603u;
        for (; pos_ < size_; ++pos_) h = (h ^ data_[pos_]) * 1099511628211u;
        return h;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

inline int32_t round_up(int32_t value, int32_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// A plane width: mostly 0..96; with the top bit of the two bytes set, 1000..1100, rows of 63 to
// 69 blocks, around the 64 blocks a wide back end measures before rebuilding.
inline int32_t draw_width(ByteReader& in) {
    const uint32_t raw = in.u16();
    return static_cast<int32_t>((raw & 0x8000u) != 0 ? 1000 + raw % 101 : raw % 97);
}

// What one call may do to one plane.
enum class Role {
    untouched,         // not read or written: a small buffer whose bytes must stay as they were
    line_average,      // rewritten by line averaging
    block,             // rewritten by the block deinterlacer (static blocks keep their rows)
    reference,         // read by the block deinterlacer, never written
    clamped_luma,      // rewritten by method 3003's blocks: every sample of the block extent's
                       // missing rows may change, the model says to what
    clamped_chroma,    // rewritten by method 3003's rows, over line averaging's extent
    chroma_reference,  // read by method 3003's rows over line averaging's extent, never written
};

struct PlaneShape {
    const char* name;
    Role role = Role::untouched;
    int32_t stride = 0;
    int32_t width = 0;
    int32_t rows = 0;
    bool top_field = true;
    bool four_tap = false;
};

// A plane in an allocation that holds exactly the bytes its routine may touch, from the lowest
// touched address to the highest, so that AddressSanitizer sees one byte beyond on either side.
class Plane {
public:
    Plane() = default;

    explicit Plane(const PlaneShape& shape) : shape_(shape) {
        if (shape.role == Role::untouched) {
            size_ = kUntouchedBytes;
            bytes_ = std::make_unique<uint8_t[]>(size_);
            row0_ = bytes_.get();
            return;
        }
        const std::vector<int32_t> extent = row_extents();
        int64_t start = INT64_MAX, end = 0;
        for (int32_t r = 0; r < shape.rows; ++r) {
            if (extent[r] == 0) continue;
            start = std::min(start, offset(r));
            end = std::max(end, offset(r) + extent[r]);
        }
        if (start == INT64_MAX) start = end = 0;
        size_ = static_cast<size_t>(end - start);
        bytes_ = std::make_unique<uint8_t[]>(size_);  // exactly size_: no slack for stray bytes
        origin_ = -start;
        row0_ = bytes_.get() + origin_;
    }

    const PlaneShape& shape() const { return shape_; }
    uint8_t* row0() const { return row0_; }
    uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

    // Index into data() of (row, column), or -1 when that byte is not in the allocation.
    int64_t index(int32_t row, int32_t column) const {
        const int64_t i = origin_ + offset(row) + column;
        return i >= 0 && i < static_cast<int64_t>(size_) ? i : -1;
    }

    // Columns of each row that the routine may read or write: a missing row with kept rows on
    // both sides and those two rows are averaged over the full extent; an edge row and the row it
    // copies, over the width.
    std::vector<int32_t> row_extents() const {
        std::vector<int32_t> extent(static_cast<size_t>(shape_.rows), 0);
        const int32_t full = shape_.role == Role::line_average ||
                                     shape_.role == Role::clamped_chroma ||
                                     shape_.role == Role::chroma_reference
                                 ? deint_host_line_average_extent(shape_.width)
                                 : deint_host_block_extent(shape_.width);
        auto touch = [&](int32_t r, int32_t columns) { extent[r] = std::max(extent[r], columns); };
        for (int32_t r = 0; r < shape_.rows; ++r) {
            if (!is_missing(r)) continue;
            if (has_both_neighbours(r)) {
                touch(r - 1, full);
                touch(r, full);
                touch(r + 1, full);
            } else {
                touch(r, shape_.width);
                touch(neighbour(r), shape_.width);
            }
        }
        return extent;
    }

    bool is_missing(int32_t r) const { return (r % 2 == 0) != shape_.top_field; }
    bool has_both_neighbours(int32_t r) const { return r >= 1 && r + 1 < shape_.rows; }
    int32_t neighbour(int32_t r) const { return r >= 1 ? r - 1 : r + 1; }

private:
    static constexpr size_t kUntouchedBytes = 64;

    int64_t offset(int32_t r) const { return int64_t{r} * shape_.stride; }

    PlaneShape shape_{};
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
    int64_t origin_ = 0;
    uint8_t* row0_ = nullptr;
};

// Small, fast, deterministic: the same input always gives the same planes.
class SplitMix {
public:
    explicit SplitMix(uint64_t seed) : state_(seed) {}
    uint64_t next64() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // One byte at a time, eight to each 64-bit draw.
    uint8_t next() {
        if (left_ == 0) {
            word_ = next64();
            left_ = 8;
        }
        --left_;
        const uint8_t x = static_cast<uint8_t>(word_);
        word_ >>= 8;
        return x;
    }

private:
    uint64_t state_;
    uint64_t word_ = 0;
    int left_ = 0;
};

[[noreturn]] inline void report(const std::string& context, const PlaneShape& shape, int32_t row,
                                int32_t column, int before, int after, const char* what) {
    std::fprintf(stderr,
                 "%s row %d column %d: %s (before %d, after %d)\n  %s; plane %dx%d stride %d\n",
                 shape.name, row, column, what, before, after, context.c_str(), shape.width,
                 shape.rows, shape.stride);
    std::abort();
}

inline int average(int a, int b) { return (a + b) >> 1; }

// The 4-tap interpolator on one sample: (5 x avg(inner) - avg(outer)), clamped to 0..1023, / 4.
inline int four_tap(int above, int below, int outer_above, int outer_below) {
    const int t = 5 * average(above, below) - average(outer_above, outer_below);
    return std::clamp(t, 0, 1023) >> 2;
}

// Row and column of byte `i` of a plane's allocation.
inline void locate(const Plane& plane, size_t i, int32_t& row, int32_t& column) {
    const int64_t stride = plane.shape().stride != 0 ? plane.shape().stride : 1;
    const int64_t from_row0 = static_cast<int64_t>(i) - (plane.row0() - plane.data());
    int64_t r = from_row0 / stride;
    if (from_row0 - r * stride < 0) r += stride > 0 ? -1 : 1;
    row = static_cast<int32_t>(r);
    column = static_cast<int32_t>(from_row0 - r * stride);
}

// A copy of a plane's allocation for the model to rewrite, its row 0 at the same place.
struct PlaneCopy {
    std::vector<uint8_t> bytes;
    uint8_t* row0 = nullptr;
};

inline PlaneCopy copy_of(const Plane& plane) {
    PlaneCopy copy;
    copy.bytes.assign(plane.data(), plane.data() + plane.size());
    copy.bytes.resize(std::max<size_t>(plane.size(), 1));  // a real address even when empty
    copy.row0 = copy.bytes.data() + (plane.row0() - plane.data());
    return copy;
}

// The plane after the call, byte for byte against the model's result.
FUZZ_HARNESS_LOOP inline void check_against_model(const std::string& context, const Plane& plane,
                                                  const std::vector<uint8_t>& before,
                                                  const PlaneCopy& model) {
    for (size_t i = 0; i < plane.size(); ++i) {
        if (plane.data()[i] == model.bytes[i]) continue;
        int32_t row = 0, column = 0;
        locate(plane, i, row, column);
        const std::string what =
            "differs from the model, which gives " + std::to_string(model.bytes[i]);
        report(context, plane.shape(), row, column, before[i], plane.data()[i], what.c_str());
    }
}

// Compares one plane after the call with what it may be: line averaging exactly; a block
// row sample either kept or one of the interpolations; every other byte as it was.
FUZZ_HARNESS_LOOP inline void check_plane(const std::string& context, const Plane& plane,
                                          const std::vector<uint8_t>& before) {
    const PlaneShape& s = plane.shape();
    const uint8_t* after = plane.data();
    const int64_t origin = plane.row0() - plane.data();
    std::vector<uint8_t> checked(plane.size(), 0);
    // Index of row r, column 0 in the allocation (and in `before`).
    auto row = [&](int32_t r) { return origin + int64_t{r} * s.stride; };
    auto fail = [&](int32_t r, int32_t col, const char* what) {
        const int64_t i = row(r) + col;
        report(context, s, r, col, before[i], after[i], what);
    };

    const bool clamped = s.role == Role::clamped_luma || s.role == Role::clamped_chroma;
    if (s.role == Role::line_average || s.role == Role::block || clamped) {
        const int32_t full = s.role == Role::line_average || s.role == Role::clamped_chroma
                                 ? deint_host_line_average_extent(s.width)
                                 : deint_host_block_extent(s.width);
        for (int32_t r = 0; r < s.rows; ++r) {
            if (!plane.is_missing(r)) continue;
            const int64_t d = row(r);
            if (!plane.has_both_neighbours(r)) {
                const int64_t n = row(plane.neighbour(r));
                for (int32_t col = 0; col < s.width; ++col) {
                    if (after[d + col] != before[n + col])
                        fail(r, col, "edge row is not a copy of its kept neighbour");
                    checked[d + col] = 1;
                }
                continue;
            }
            const int64_t up = row(r - 1), down = row(r + 1);
            const bool outer = s.role == Role::block && s.four_tap && r >= 3 && r + 3 < s.rows;
            const int64_t up3 = outer ? row(r - 3) : 0, down3 = outer ? row(r + 3) : 0;
            for (int32_t col = 0; col < full; ++col) {
                const int v = after[d + col];
                const int two_tap = average(before[up + col], before[down + col]);
                if (clamped) {
                    // Any value: check_against_model holds it against the model.
                } else if (s.role == Role::line_average) {
                    if (v != two_tap) fail(r, col, "not the average of the rows beside it");
                } else {
                    const bool ok =
                        v == before[d + col] || v == two_tap ||
                        (outer && v == four_tap(before[up + col], before[down + col],
                                                before[up3 + col], before[down3 + col]));
                    if (!ok) fail(r, col, "neither kept nor interpolated");
                }
                checked[d + col] = 1;
            }
        }
    }
    // Kept rows, row padding, columns beyond the extent, read-only and untouched planes.
    for (size_t i = 0; i < plane.size(); ++i) {
        if (checked[i] || after[i] == before[i]) continue;
        int32_t r = 0, column = 0;
        locate(plane, i, r, column);
        report(context, s, r, column, before[i], after[i],
               "written, but the call may not write this byte");
    }
}

// Fills a plane's whole allocation: random bytes, or (extremes) only 0 and 255.
FUZZ_HARNESS_LOOP inline void fill(const Plane& plane, SplitMix& random, bool extremes) {
    for (size_t k = 0; k < plane.size(); ++k) {
        const uint8_t x = random.next();
        plane.data()[k] = extremes ? ((x & 1) ? 255 : 0) : x;
    }
}

// `to` becomes `from` with each sample moved by 0..amplitude, away from the nearer limit.
FUZZ_HARNESS_LOOP inline void add_noise(const Plane& from, const Plane& to, SplitMix& random,
                                        int amplitude) {
    for (size_t k = 0; k < from.size(); ++k) {
        const int x = from.data()[k];
        const int d = static_cast<int>(random.next() % (amplitude + 1));
        to.data()[k] = static_cast<uint8_t>(x + d > 255 ? x - d : x + d);
    }
}

}  // namespace fuzz
