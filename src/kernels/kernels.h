// SPDX-License-Identifier: BSD-2-Clause
// kernels.h: the seven kernels as templates over a back end's steps; the exported names wrap one of
// them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace deint {
// Internal linkage: every translation unit instantiates its own kernels for its own
// back end, so a copy compiled with one ISA's flags is never shared with another file.
namespace {

// Groups a row kernel writes for `count` samples: the count is tested only after
// each group, so at least one. Taken in 64 bits, so INT32_MIN and INT32_MAX do not wrap.
inline int64_t row_groups(int32_t count, int group_shift) {
    if (count <= 0) return 1;
    const int64_t size = int64_t{1} << group_shift;
    return (int64_t{count} + size - 1) >> group_shift;
}

template <class S>
struct Kernels {
    // 8x: average runs of 8 samples, at least one group.
    static void bob_1row_8x(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                            int32_t count) {
        // A pointer-sized count: at most 2^28 groups, and cheaper than 64 bits on 32-bit targets.
        for (auto n = static_cast<ptrdiff_t>(row_groups(count, 3)); n > 0;
             --n, above += 8, below += 8, dst += 8)
            S::avg8(above, below, dst);
    }

    // 16x: average runs of 16 samples, at least one group.
    static void bob_1row_16x(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                             int32_t count) {
        S::avg16_run(above, below, dst, row_groups(count, 4));
    }

    // 1x8: average eight samples, one word at a time.
    static void bob_block_1row_8(const uint8_t* above, const uint8_t* below, uint8_t* dst) {
        S::avg4(above, below, dst);
        S::avg4(above + 4, below + 4, dst + 4);
    }

    // 1x16: average sixteen samples as one group.
    static void bob_block_1row_16(const uint8_t* above, const uint8_t* below, uint8_t* dst) {
        S::avg16(above, below, dst);
    }

    // 16x8: average the kept rows 2 x stride apart into the eight missing lines between them.
    static void bob_block_16x8(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                               int32_t stride) {
        const ptrdiff_t step = 2 * static_cast<ptrdiff_t>(stride);
        for (int row = 0; row < 8; ++row, above += step, below += step, dst += step)
            S::avg16(above, below, dst);
    }

    // SAD over max(1, rows) rows of sixteen samples, `stride` bytes apart.
    static uint32_t calc_sad(const uint8_t* p, const uint8_t* q, int32_t rows, int32_t stride) {
        const ptrdiff_t step = stride;
        const int32_t n = rows < 1 ? 1 : rows;  // the count is tested after each row
        uint32_t sum = 0;
        for (int32_t r = 0; r < n; ++r, p += step, q += step) {
            S::prefetch(p + step);
            sum = S::sad16(p, q, sum);
        }
        return sum;
    }

    // 4-tap: one missing line from the kept lines above and below and the two 2 x stride further
    // out.
    static void fourtap_block_1row_16(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                                      int32_t stride) {
        S::fourtap16(above, below, dst, 2 * static_cast<ptrdiff_t>(stride));
    }
};

}  // namespace
}  // namespace deint
