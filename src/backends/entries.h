// SPDX-License-Identifier: BSD-2-Clause
// entries.h: the library's back-end-dependent exports, one set per back end the build carries.
#pragma once

#include <cstdint>

#include "backends/backends.h"
#include "deinterlace.h"

namespace deint {

// The nine exports whose code depends on the back end, under the exported signatures. Each back
// end's file instantiates them for its own tag (Entries<isa::sse2>) with its own ISA flags; the
// exported names resolve to one of these sets, chosen once when the library is loaded
// (backends/exports.cpp). DeinterlaceSafe of a set calls only that set's plane routines and
// kernels, so a frame runs one back end throughout.
template <class Isa>
struct Entries {
    static void deinterlace_safe(const DeinterlaceParams* params);
    static void bob(uint8_t* plane, int32_t stride, int32_t width, int32_t height,
                    int32_t topField);
    static void bob_1row_8x(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                            int32_t count);
    static void bob_1row_16x(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                             int32_t count);
    static void bob_block_1row_8(const uint8_t* above, const uint8_t* below, uint8_t* dst);
    static void bob_block_1row_16(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                                  int32_t stride);
    static void bob_block_16x8(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                               int32_t stride);
    static uint32_t calc_sad(const uint8_t* p, const uint8_t* q, int32_t rows, int32_t stride);
    static void fourtap_block_1row_16(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                                      int32_t stride);

    // The same back end's kernels and plane routines for the tests and benchmarks
    // (backends/backends.h); the shared library keeps none of the tables.
    static const Backend table;
};

}  // namespace deint
