// SPDX-License-Identifier: BSD-2-Clause
// operands.h: the source and destination buffers of one kernel call, apart or overlapping.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "support/harness.h"

namespace test {

// The bytes one pointer argument covers, relative to the pointer: [lo, hi).
struct Span {
    ptrdiff_t lo;
    ptrdiff_t hi;
};

// `count` bytes from the pointer.
Span run_span(ptrdiff_t count);
// Rows of `width` bytes, `step` bytes apart (step may be negative or 0).
Span rows_span(ptrdiff_t rows, ptrdiff_t step, ptrdiff_t width = 16);
// The union of two spans.
Span join(Span a, Span b);

// The pointers of one call. Apart: each pointer in its own guarded arena with random slack
// around its span. Overlapping: all pointers at random word offsets in one small arena, so
// destinations land on sources.
class Operands {
public:
    static Operands apart(Rng& rng, std::span<const Span> spans, Content content);
    static Operands overlapping(Rng& rng, std::span<const Span> spans, Content content,
                                ptrdiff_t room);

    uint8_t* pointer(size_t index) { return arenas_[arena_of_[index]].data() + offset_of_[index]; }
    // "apart" or "overlapping", with each pointer's offset in its arena.
    std::string describe() const;
    // Empty when every arena holds the same bytes, guards included.
    std::string difference(const Operands& actual) const;

private:
    std::vector<Arena> arenas_;
    std::vector<size_t> arena_of_;
    std::vector<ptrdiff_t> offset_of_;
};

}  // namespace test
