// SPDX-License-Identifier: BSD-2-Clause
// methods.h: the one table of methods; it drives the dispatch, the catalogue and the reuse query.
#pragma once

#include <cstdint>

#include "deinterlace.h"
#include "plane/modes.h"

namespace deint {

// The plane routine that rebuilds a method's luma.
enum class Routine {
    kNone,         // luma unchanged
    kLineAverage,  // the whole plane line-averaged
    kFieldSad,     // block deinterlacer, field measurement; the reference is only read
    kFrameSad,     // block deinterlacer, frame measurement; the reference is only read
    kPair,         // frame-kPair block deinterlacer: the partner's luma is rebuilt too
    kClamp,  // method 3003: the frame measurement's blocks clamped around the temporal average,
             // and its chroma rows; the reference planes are only read
};

struct Method {
    int32_t id;
    const char* name;  // catalogue display name; null for a method outside the catalogue
    Routine routine;
    Taps taps;              // the interpolator of moving blocks (block routines only)
    bool rewrites_partner;  // refY, refU and refV are rebuilt as well
};

// Every identifier DeinterlaceSafe knows; any other leaves luma untouched. The catalogue lists
// the named ones in this order.
inline constexpr Method kMethods[] = {
    {DEINT_BOB, nullptr, Routine::kLineAverage, Taps::kTwo, false},
    {DEINT_BLOCK_FIELD_SAD_BOB, "New Block VT, Field SAD, Bob", Routine::kFieldSad, Taps::kTwo,
     false},
    {DEINT_BLOCK_FRAME_SAD_BOB, "New Block VT, Frame SAD, Bob", Routine::kFrameSad, Taps::kTwo,
     false},
    {DEINT_BLOCK_FIELD_SAD_4TAP, "New Block VT, Field SAD, 4 tap", Routine::kFieldSad, Taps::kFour,
     false},
    {DEINT_BLOCK_FRAME_SAD_4TAP, "New Block VT, Frame SAD, 4 tap", Routine::kFrameSad, Taps::kFour,
     false},
    {DEINT_GROUP_FRAME_SAD_4TAP, "Block VT, Frame Group SAD, 4 tap", Routine::kPair, Taps::kFour,
     true},
    {DEINT_GROUP_FRAME_SAD_BOB, "Block VT, Frame Group SAD, Bob", Routine::kPair, Taps::kTwo, true},
    {DEINT_TRY, "Try", Routine::kNone, Taps::kTwo, false},
    {DEINT_BLOCK_FRAME_SAD_CLAMP, nullptr, Routine::kClamp, Taps::kFour, false},
};

// The entry of `id`, or null for an identifier outside the table.
constexpr const Method* find_method(int32_t id) {
    for (const Method& m : kMethods)
        if (m.id == id) return &m;
    return nullptr;
}

}  // namespace deint
