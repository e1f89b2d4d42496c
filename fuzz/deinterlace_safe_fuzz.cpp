// SPDX-License-Identifier: BSD-2-Clause
// deinterlace_safe_fuzz.cpp: fuzzes DeinterlaceSafe with jobs within the host limits.
#include <cstddef>
#include <cstdint>

#include "frame_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ByteReader in(data, size);
    fuzz::FrameCase c = fuzz::draw_valid_case(in);
    fuzz::run_frame_case("deinterlace_safe_fuzz", c);
    return 0;
}
