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
    S::Primitives::prefetch(a);    // a prefetch hint; never faults
};

// Optional steps the walks look for (plane/walk.h), each replacing a composition of the ones
// above with the same bytes:
//   S::fourtap16_run(a, b, d, outer, groups)    a run of 4-tap groups along a row
//   S::sad16x2(p0, q0, p1, q1, acc)             the SAD of two rows of 16
//   S::sad16_rows(p, q, step, rows, acc)        the SAD of several rows, reduced once
//   S::sad16_row(p, q, blocks, sums)            sums[k] += SAD of block k along one row (x86)
//   S::fourtap16_column(above, stride, lines)   consecutive 4-tap lines of one 16-wide block
//   S::kPrefetchRows (true)                     the walks add row prefetch hints

}  // namespace deint
