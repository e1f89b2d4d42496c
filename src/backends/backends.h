// SPDX-License-Identifier: BSD-2-Clause
// backends.h: every back end compiled into this build, as constant tables for the tests and
// benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "deinterlace.h"

namespace deint {

// A block routine (not exported) under the tests' signature: (cur, second plane, stride, width,
// height, top field, 2-tap flag), as the model takes it.
using BlockRoutine = void (*)(uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
// Method 3003's luma and chroma routines (not exported): (cur, reference, stride, width, height,
// top field); the reference is only read.
using ClampRoutine = void (*)(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t);

// The seven kernels and the six plane routines of one back end, under their exported
// signatures. Constant data: no registration, no selection at run time.
struct Backend {
    const char* name;

    decltype(&Filter_Bob_1Row_8x) bob_1row_8x;
    decltype(&Filter_Bob_1Row_16x) bob_1row_16x;
    decltype(&Filter_Bob_Block_1Row_8) bob_block_1row_8;
    decltype(&Filter_Bob_Block_1Row_16) bob_block_1row_16;
    decltype(&Filter_Bob_Block_16x8) bob_block_16x8;
    decltype(&CalcSAD) calc_sad;
    decltype(&Filter_4Tap_Block_1Row_16) fourtap_block_1row_16;

    decltype(&deint_bob) bob;
    BlockRoutine block_field_sad;
    BlockRoutine block_frame_sad;
    BlockRoutine block_pair;
    ClampRoutine block_clamp;
    ClampRoutine clamp_rows;
};

// The back ends this build compiled and this machine can run; the portable one is always first.
std::span<const Backend* const> built_backends();

// Every back end this build compiled, whether this machine runs it or not (a NEON back end
// beside the ARMv6 one, AVX2 beside SSE2), in the same order; built_backends() is a prefix.
std::span<const Backend* const> compiled_backends();

}  // namespace deint
