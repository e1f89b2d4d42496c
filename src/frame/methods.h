// SPDX-License-Identifier: BSD-2-Clause
// methods.h: the one table of methods; it drives the dispatch, the catalogue and the reuse query.
#pragma once

#include <cstdint>

#include "deinterlace.h"
#include "plane/modes.h"

namespace deint {

// The plane routine that rebuilds a method's luma.
enum class Routine {
    none,          // luma unchanged
    line_average,  // the whole plane line-averaged
    field_sad,     // block deinterlacer, field measurement; the reference is only read
    frame_sad,     // block deinterlacer, frame measurement; the reference is only read
    pair,          // frame-pair block deinterlacer: the partner's luma is rebuilt too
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
    {DEINT_BOB, nullptr, Routine::line_average, Taps::two, false},
    {DEINT_BLOCK_FIELD_SAD_BOB, "New Block VT, Field SAD, Bob", Routine::field_sad, Taps::two,
     false},
    {DEINT_BLOCK_FRAME_SAD_BOB, "New Block VT, Frame SAD, Bob", Routine::frame_sad, Taps::two,
     false},
    {DEINT_BLOCK_FIELD_SAD_4TAP, "New Block VT, Field SAD, 4 tap", Routine::field_sad, Taps::four,
     false},
    {DEINT_BLOCK_FRAME_SAD_4TAP, "New Block VT, Frame SAD, 4 tap", Routine::frame_sad, Taps::four,
     false},
    {DEINT_GROUP_FRAME_SAD_4TAP, "Block VT, Frame Group SAD, 4 tap", Routine::pair, Taps::four,
     true},
    {DEINT_GROUP_FRAME_SAD_BOB, "Block VT, Frame Group SAD, Bob", Routine::pair, Taps::two, true},
    {DEINT_TRY, "Try", Routine::none, Taps::two, false},
};

// The entry of `id`, or null for an identifier outside the table.
constexpr const Method* find_method(int32_t id) {
    for (const Method& m : kMethods)
        if (m.id == id) return &m;
    return nullptr;
}

}  // namespace deint
