// SPDX-License-Identifier: BSD-2-Clause
// broken_limits_fuzz.cpp: fuzzes DeinterlaceSafe with the limits that are cheap to detect broken: a
// negative width, heights that leave a plane fewer than two rows, null luma planes. Planes it must
// skip are checked unchanged; the others are checked as usual.
#include <cstddef>
#include <cstdint>

#include "frame_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr int32_t kNegativeWidths[] = {-1, -2, -15, -16, -17, -720, INT32_MIN};
    // 2 and 3 give a 4:2:0 chroma plane a single row while the luma plane still has two.
    static constexpr int32_t kTinyHeights[] = {0, 1, -1, -2, -577, INT32_MIN, 2, 3};

    fuzz::ByteReader in(data, size);
    uint8_t broken = in.byte() & 15;
    if (broken == 0) broken = 1;
    const int32_t width = in.pick(kNegativeWidths);
    const int32_t height = in.pick(kTinyHeights);
    fuzz::FrameCase c = fuzz::draw_valid_case(in);
    if (broken & 1) c.job.width = width;
    if (broken & 2) c.job.height = height;
    if (broken & 4) c.job.curY = nullptr;
    if (broken & 8) c.job.refY = nullptr;
    fuzz::run_frame_case("broken_limits_fuzz", c);
    return 0;
}
