// SPDX-License-Identifier: BSD-2-Clause
// band_geometry.h: where the plane walks' lines lie: the first missing row, the edge rows, bands
// and the runs of a band's marked blocks.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "plane/rows.h"

namespace deint {
// Internal linkage, as in kernels.h: each file instantiates the walks for its own back end.
namespace {

// Rows of the plane a band spans: eight missing lines and the kept rows above them.
inline constexpr ptrdiff_t kBandRows = 16;

// The row of missing line 0, the first missing row with kept rows on both sides: row 1 when
// the top field is kept, else row 2 (row 0 is then the top edge row).
constexpr ptrdiff_t first_missing_row(int32_t top_field) { return top_field != 0 ? 1 : 2; }

// The lines of the block walks, a whole number of field pairs: (h >> 1) - 1 from the first
// missing row.
constexpr int32_t block_lines(int32_t height) { return (height >> 1) - 1; }

// Which edge rows a walk copies from their one kept neighbour (row 0 from row 1, row h - 1
// from row h - 2): the missing rows that have no kept row on one side.
struct EdgeRows {
    bool top;
    bool bottom;

    // Every missing edge row: row 0 when the top field is missing, row h - 1 when it belongs
    // to the missing field (line averaging and method 3003).
    static constexpr EdgeRows missing(int32_t height, int32_t top_field) {
        return EdgeRows{top_field == 0, ((height - 1) & 1) == (top_field != 0 ? 1 : 0)};
    }

    // The block walks take the plane as whole field pairs: the one edge row of the missing
    // field, the bottom row when the top field is kept, else the top row.
    static constexpr EdgeRows of_field_pairs(int32_t top_field) {
        return EdgeRows{top_field == 0, top_field != 0};
    }

    // Copies the chosen edge rows, `width` bytes each.
    void copy(const Rows& rows, int32_t height, int32_t width) const {
        const size_t bytes = static_cast<size_t>(width);
        if (top) std::memcpy(rows[0], rows[1], bytes);
        if (bottom) std::memcpy(rows[height - 1], rows[height - 2], bytes);
    }
};

// Trailing zero bits of a word (its width for zero). A 64-bit word on a 32-bit target is taken
// from its two halves, so that the compiler uses its 32-bit form (rsb, and, clz on ARMv6)
// instead of calling libgcc's 64-bit helper, which a toolchain may have built for another ISA
// (rbit on ARMv7).
inline int trailing_zeros(uint32_t w) { return std::countr_zero(w); }
inline int trailing_zeros(uint64_t w) {
    if constexpr (sizeof(void*) >= sizeof(uint64_t)) {
        return std::countr_zero(w);
    } else {
        const auto low = static_cast<uint32_t>(w);
        return low != 0 ? std::countr_zero(low)
                        : 32 + std::countr_zero(static_cast<uint32_t>(w >> 32));
    }
}

// The runs of set bits of a word of marks (bit b for block first + b), from the low bit: while
// any is left, next() gives the next run's first block and its length (1 to the word's width).
// Index is the walk's own type of block numbers. The walks loop over next() rather than pass a
// callback: GCC 12 keeps a callback out of line in the block walk, whose rebuild then loses the
// bound of a run's length (ARMv6: 0.15 % more instructions for the 4-tap methods).
template <class Word, class Index = int64_t>
class RunsOf {
    static_assert(std::is_same_v<Word, uint32_t> || std::is_same_v<Word, uint64_t>);

public:
    struct Run {
        Index at;
        int length;
    };

    explicit RunsOf(Word marks, Index first = 0) : marks_(marks), at_(first) {}
    explicit operator bool() const { return marks_ != 0; }

    // Always inlined, so that GCC knows the bounds of what a walk passes on (a run's length, and
    // then the blocks of a rebuild, fit in 32 bits on 32-bit targets).
    [[gnu::always_inline]] Run next() {
        const int skip = trailing_zeros(marks_);
        marks_ >>= skip;  // skip < kBits: the word is not zero
        at_ += skip;
        const int length = trailing_zeros(static_cast<Word>(~marks_));
        const Run run{at_, length};
        marks_ = length == kBits ? 0 : marks_ >> length;
        at_ += length;
        return run;
    }

private:
    static constexpr int kBits = 8 * sizeof(Word);
    Word marks_;
    Index at_;
};

}  // namespace
}  // namespace deint
