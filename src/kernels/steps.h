// SPDX-License-Identifier: BSD-2-Clause
// steps.h: what a back end provides, as one concept; the kernels and walks are written over it.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace deint {

// The steps of a back end (WordSteps<P> over word primitives, or a vector back end's own
// Steps). Every step reads its sources before it writes its destination; where a wide form
// could change the bytes of overlapping buffers, the step keeps the kernels' group order
// (kernels/overlap.h).
template <class S>
concept BackendSteps = requires(const uint8_t* a, const uint8_t* b, uint8_t* d, ptrdiff_t outer,
                                int64_t groups, uint32_t acc) {
    { S::kName } -> std::convertible_to<const char*>;  // the ISA name: swar, armv6, sse2, ...
    S::avg4(a, b, d);                                  // one word: d = avg(a, b), 4 samples
    S::avg8(a, b, d);                                  // one group of 8 samples
    S::avg16(a, b, d);                                 // one group of 16 samples
    S::avg16_run(a, b, d, groups);  // `groups` (>= 1) groups of 16, ascending addresses
    { S::sad16(a, b, acc) } -> std::same_as<uint32_t>;  // acc + SAD of 16 samples
    S::fourtap16(a, b, d, outer);  // 16 samples of the 4-tap, outer rows at -outer / +outer
    S::prefetch(a);                // a prefetch hint; never faults
};

// Optional steps, each replacing a composition of the ones above with the same bytes. The walks
// take a step where its concept holds (plane/); a back end that offers one asserts the concept
// beside its steps, so that a misspelt step fails to compile instead of taking the slow path.

// A run of `groups` 4-tap groups of sixteen along a row.
template <class S>
concept HasFourTap16Run = requires(const uint8_t* a, const uint8_t* b, uint8_t* d, ptrdiff_t outer,
                                   int64_t groups) {
    S::fourtap16_run(a, b, d, outer, groups);
};

// acc + the SAD of two rows of sixteen.
template <class S>
concept HasSad16x2 = requires(const uint8_t* p, const uint8_t* q, uint32_t acc) {
    { S::sad16x2(p, q, p, q, acc) } -> std::same_as<uint32_t>;
};

// acc + the SAD of `rows` rows of sixteen, `step` bytes apart, reduced to one sum once.
template <class S>
concept HasSad16Rows = requires(const uint8_t* p, const uint8_t* q, ptrdiff_t step, int rows,
                                uint32_t acc) {
    { S::sad16_rows(p, q, step, rows, acc) } -> std::same_as<uint32_t>;
};

// sums[k] += the SAD of block k (sixteen samples at p + 16k and q + 16k) along one row.
template <class S>
concept HasSad16Row = requires(const uint8_t* p, const uint8_t* q, int64_t blocks, uint32_t* sums) {
    S::sad16_row(p, q, blocks, sums);
};

// `lines` consecutive 4-tap lines of one 16-wide block, top down, the first at above + stride.
template <class S>
concept HasFourTap16Column = requires(uint8_t* above, ptrdiff_t stride, int32_t lines) {
    S::fourtap16_column(above, stride, lines);
};

// S::kPrefetchRows (true): the walks add row prefetch hints (plane/rows.h).
template <class S>
concept PrefetchesRows = requires {
    requires S::kPrefetchRows;
};

}  // namespace deint
