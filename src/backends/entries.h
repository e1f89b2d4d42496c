// SPDX-License-Identifier: BSD-2-Clause
// entries.h: the library's back-end-dependent exports, one set per back end the build carries.
#pragma once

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
    static decltype(DeinterlaceSafe) deinterlace_safe;
    static decltype(deint_bob) bob;
    static decltype(Filter_Bob_1Row_8x) bob_1row_8x;
    static decltype(Filter_Bob_1Row_16x) bob_1row_16x;
    static decltype(Filter_Bob_Block_1Row_8) bob_block_1row_8;
    static decltype(Filter_Bob_Block_1Row_16) bob_block_1row_16;
    static decltype(Filter_Bob_Block_16x8) bob_block_16x8;
    static decltype(CalcSAD) calc_sad;
    static decltype(Filter_4Tap_Block_1Row_16) fourtap_block_1row_16;

    // The same back end's kernels and plane routines for the tests and benchmarks
    // (backends/backends.h); the shared library keeps none of the tables.
    static const Backend table;
};

}  // namespace deint
