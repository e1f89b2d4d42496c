// SPDX-License-Identifier: BSD-2-Clause
// backends.h: every back end compiled into this build, as constant tables for the tests and
// benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace deint {

// The seven kernels and the four plane routines of one back end, under their exported
// signatures. Constant data: no registration, no selection at run time.
struct Backend {
    const char* name;

    void (*bob_1row_8x)(const uint8_t*, const uint8_t*, uint8_t*, int32_t);
    void (*bob_1row_16x)(const uint8_t*, const uint8_t*, uint8_t*, int32_t);
    void (*bob_block_1row_8)(const uint8_t*, const uint8_t*, uint8_t*);
    void (*bob_block_1row_16)(const uint8_t*, const uint8_t*, uint8_t*, int32_t);
    void (*bob_block_16x8)(const uint8_t*, const uint8_t*, uint8_t*, int32_t);
    uint32_t (*calc_sad)(const uint8_t*, const uint8_t*, int32_t, int32_t);
    void (*fourtap_block_1row_16)(const uint8_t*, const uint8_t*, uint8_t*, int32_t);

    void (*bob)(uint8_t*, int32_t, int32_t, int32_t, int32_t);
    void (*block_field_sad)(uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
    void (*block_frame_sad)(uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
    void (*block_pair)(uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
};

// The back ends this build compiled and this machine can run; the portable one is always first.
std::span<const Backend* const> built_backends();

// Every back end this build compiled, whether this machine runs it or not (a NEON back end
// beside the ARMv6 one, AVX2 beside SSE2), in the same order; built_backends() is a prefix.
std::span<const Backend* const> compiled_backends();

}  // namespace deint
