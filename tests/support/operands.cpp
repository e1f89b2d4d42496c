// SPDX-License-Identifier: BSD-2-Clause
// operands.cpp: placement of kernel operands in guarded arenas.
#include "support/operands.h"

#include <algorithm>
#include <sstream>

namespace test {

// Places the pointer arguments of a call inside arenas, so that two runs can be compared byte for
// byte. Each argument is described as a byte range relative to its pointer, which may start below
// it. The two factories turn the ranges into an arena index and an offset per pointer, held in
// parallel vectors.
Span run_span(ptrdiff_t count) { return {0, count}; }

// Expects at least one row. A negative step makes the last row the lowest: 3 rows, step -32 and
// width 16 give [-64, 16).
Span rows_span(ptrdiff_t rows, ptrdiff_t step, ptrdiff_t width) {
    const ptrdiff_t last = (rows - 1) * step;
    return {std::min<ptrdiff_t>(0, last), std::max<ptrdiff_t>(0, last) + width};
}

Span join(Span a, Span b) { return {std::min(a.lo, b.lo), std::max(a.hi, b.hi)}; }

namespace {
size_t random_misalign(Rng& rng) { return static_cast<size_t>(4 * rng.uniform(0, 15)); }
}  // namespace

Operands Operands::apart(Rng& rng, std::span<const Span> spans, Content content) {
    Operands ops;
    for (const Span& span : spans) {
        const ptrdiff_t front = 4 * rng.uniform(0, 4);
        const ptrdiff_t back = 4 * rng.uniform(0, 4);
        ops.arenas_.emplace_back(static_cast<size_t>(front + (span.hi - span.lo) + back),
                                 random_misalign(rng));
        fill(rng, ops.arenas_.back().data(), ops.arenas_.back().size(), content);
        ops.arena_of_.push_back(ops.arenas_.size() - 1);
        // Subtracting lo puts the span's lowest byte at front: lo = -64 and front = 8 give offset
        // 72.
        ops.offset_of_.push_back(front - span.lo);
    }
    return ops;
}

Operands Operands::overlapping(Rng& rng, std::span<const Span> spans, Content content,
                               ptrdiff_t room) {
    Operands ops;
    ptrdiff_t widest = 0;
    for (const Span& span : spans) widest = std::max(widest, span.hi - span.lo);
    const ptrdiff_t size = widest + room;
    ops.arenas_.emplace_back(static_cast<size_t>(size), random_misalign(rng));
    fill(rng, ops.arenas_.back().data(), ops.arenas_.back().size(), content);
    for (const Span& span : spans) {
        // Offsets are word multiples: spans of word-multiple strides have word-multiple ends.
        const ptrdiff_t first = -span.lo;
        // Offsets from first to last keep the span inside the arena. For [-64, 16) with widest 80
        // and room 32, size is 112 and offsets run from 64 to 96.
        const ptrdiff_t last = size - span.hi;
        ops.arena_of_.push_back(0);
        ops.offset_of_.push_back(first + 4 * rng.uniform(0, (last - first) / 4));
    }
    return ops;
}

std::string Operands::describe() const {
    std::ostringstream out;
    out << (arenas_.size() == 1 && arena_of_.size() > 1 ? "overlapping at offsets"
                                                        : "apart at offsets");
    for (size_t k = 0; k < offset_of_.size(); ++k)
        out << (k == 0 ? " " : ", ") << offset_of_[k] << " (misalign "
            << arenas_[arena_of_[k]].misalign() << ")";
    return out.str();
}

std::string Operands::difference(const Operands& actual) const {
    std::string report;
    // Arenas pair up by index, so both sets must come from the same layout.
    for (size_t k = 0; k < arenas_.size(); ++k) {
        const std::string one =
            describe_difference("buffer " + std::to_string(k), arenas_[k], actual.arenas_[k]);
        if (!one.empty()) report += (report.empty() ? "" : "\n") + one;
    }
    return report;
}

}  // namespace test
