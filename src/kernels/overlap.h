// SPDX-License-Identifier: BSD-2-Clause
// overlap.h: the one rule that decides when a wide step may replace the kernels' group order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace deint {

// The kernels promise an order: groups in ascending address order, each group's sources read
// before its destination is written (a word of four samples for the 4-tap kernel). A wide step
// (several groups per load and store, a 4-tap group of sixteen at once, a row run) reads the
// sources of later groups before earlier groups are written. That gives the same bytes whenever
// the destination shares no byte with a source, which every back end tests with these functions
// before a wide step, keeping its group-by-group form otherwise. Inside the library the plane
// walks never meet overlapping buffers (rows are at least 16 bytes apart); only direct calls
// of the exported kernels can.
//
// Whether the bytes [p, p + n) and [q, q + m) (n, m >= 1) share an address: p - q lies in
// (-m, n), one unsigned compare once shifted by m - 1. Taken on integers, so sources that lie
// far apart (any stride) are compared without pointer arithmetic UB.
inline bool overlaps(const uint8_t* p, size_t n, const uint8_t* q, size_t m) {
    const uintptr_t distance = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(q);
    return distance + (m - 1) < n + (m - 1);
}

// Whether a destination run of `bytes` shares a byte with either source run of the same length:
// the two rows of an average. A destination that is a source itself, byte for byte, does not
// count: each sample is taken from its own column only, so a wide step writes what the group
// order writes (method 3003 averages its still blocks in place). Both helpers are always
// inlined, so that the wide steps around them inline as they did with the tests written out
// (GCC weighs the extra call level otherwise).
[[gnu::always_inline]] inline bool overlaps_sources(const uint8_t* d, size_t bytes,
                                                    const uint8_t* a, const uint8_t* b) {
    return (d != a && overlaps(d, bytes, a, bytes)) || (d != b && overlaps(d, bytes, b, bytes));
}

// The same for the four rows of the 4-tap interpolator.
[[gnu::always_inline]] inline bool overlaps_sources(const uint8_t* d, size_t bytes,
                                                    const uint8_t* a, const uint8_t* b,
                                                    const uint8_t* outer_a,
                                                    const uint8_t* outer_b) {
    return overlaps_sources(d, bytes, a, b) || overlaps_sources(d, bytes, outer_a, outer_b);
}

}  // namespace deint
