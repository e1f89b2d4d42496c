// SPDX-License-Identifier: BSD-2-Clause
// rows.h: rows of a plane, and the row prefetch hints of the back ends that ask for them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace deint {
// Internal linkage, as in kernels.h: each file instantiates the walks for its own back end.
namespace {

// Rows of a plane addressed with pointer-sized signed arithmetic, so that negative
// strides (bottom-up planes) and large row numbers never wrap in 32 bits.
class Rows {
public:
    Rows(uint8_t* base, int32_t stride) : base_(base), stride_(stride) {}
    uint8_t* operator[](ptrdiff_t row) const { return base_ + row * stride_; }
    ptrdiff_t stride() const { return stride_; }

private:
    uint8_t* base_;
    ptrdiff_t stride_;
};

// Rows of each field fetched ahead of their use: the hardware fetches each row stream
// ahead, but a plane that comes cold from memory is read faster when the next rows are
// already on their way. A hint only: it changes no result and never faults.
// Only back ends that ask for it (PrefetchesRows) get these hints: on x86 they pay for
// themselves on cold planes; on the ARM back ends each hint is an executed instruction
// that the kernels' own pld already covers.
inline constexpr ptrdiff_t kRowsAhead = 1;

template <bool kForWrite>
inline void prefetch_row(const uint8_t* row, int32_t width) {
    for (int32_t x = 0; x < width; x += 64) __builtin_prefetch(row + x, kForWrite ? 1 : 0, 3);
}

}  // namespace
}  // namespace deint
