// SPDX-License-Identifier: BSD-2-Clause
// modes.h: how the block deinterlacer measures a block and how it rebuilds a moving one.
#pragma once

#include <cstddef>

namespace deint {

// How a block is measured against the second plane, and which planes its decision rebuilds.
enum class BlockMode {
    kFieldSad,  // the band's eight missing rows against the reference; rebuild `cur`
    kFrameSad,  // all sixteen rows of the band against the reference; rebuild `cur`
    kPair,      // all sixteen rows between the two frames; rebuild both
};

// The interpolator of a moving block's lines: the 2-tap average of the kept rows next to a
// line, or the 4-tap interpolator (2-tap on the plane's first and last missing lines and in
// the last band).
enum class Taps { kTwo, kFour };

}  // namespace deint
