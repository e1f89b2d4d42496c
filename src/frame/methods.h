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
    kClamp,        // the frame measurement's blocks clamped around the temporal average
};

// What the frame job does with the chroma planes.
enum class ChromaWork {
    kLineAverage,  // each plane line-averaged alone (the partner's too when it is rewritten)
    kClampRows,    // each plane walked in its own blocks against the second frame's plane of the
                   // same kind, which is only read; line-averaged where that plane is null
};

// The planes of the second frame (refY, refU, refV) the job reads.
enum class Second {
    kNothing,        // none
    kLuma,           // refY
    kLumaAndChroma,  // refY, refU and refV
};

struct Method {
    int32_t id;
    const char* name;  // catalogue display name; null for a method outside the catalogue
    Routine routine;
    Taps taps;              // the interpolator of moving blocks (block routines only)
    ChromaWork chroma;      // what becomes of curU and curV
    Second second;          // what is read of the second frame
    bool rewrites_partner;  // the planes of the second frame that are read are rebuilt as well
};

// Every identifier DeinterlaceSafe knows; any other leaves luma untouched. The catalogue lists
// the named ones in this order.
inline constexpr Method kMethods[] = {
    {DEINT_BOB, nullptr, Routine::kLineAverage, Taps::kTwo, ChromaWork::kLineAverage,
     Second::kNothing, false},
    {DEINT_BLOCK_FIELD_SAD_BOB, "New Block VT, Field SAD, Bob", Routine::kFieldSad, Taps::kTwo,
     ChromaWork::kLineAverage, Second::kLuma, false},
    {DEINT_BLOCK_FRAME_SAD_BOB, "New Block VT, Frame SAD, Bob", Routine::kFrameSad, Taps::kTwo,
     ChromaWork::kLineAverage, Second::kLuma, false},
    {DEINT_BLOCK_FIELD_SAD_4TAP, "New Block VT, Field SAD, 4 tap", Routine::kFieldSad, Taps::kFour,
     ChromaWork::kLineAverage, Second::kLuma, false},
    {DEINT_BLOCK_FRAME_SAD_4TAP, "New Block VT, Frame SAD, 4 tap", Routine::kFrameSad, Taps::kFour,
     ChromaWork::kLineAverage, Second::kLuma, false},
    {DEINT_GROUP_FRAME_SAD_4TAP, "Block VT, Frame Group SAD, 4 tap", Routine::kPair, Taps::kFour,
     ChromaWork::kLineAverage, Second::kLumaAndChroma, true},
    {DEINT_GROUP_FRAME_SAD_BOB, "Block VT, Frame Group SAD, Bob", Routine::kPair, Taps::kTwo,
     ChromaWork::kLineAverage, Second::kLumaAndChroma, true},
    {DEINT_TRY, "Try", Routine::kNone, Taps::kTwo, ChromaWork::kLineAverage, Second::kNothing,
     false},
    {DEINT_BLOCK_FRAME_SAD_CLAMP, nullptr, Routine::kClamp, Taps::kFour, ChromaWork::kClampRows,
     Second::kLumaAndChroma, false},
};

// The facts of a row that follow from one another agree: a block routine reads the second
// frame's luma, the others nothing; the pair routine, and it alone, rewrites the partner, all of
// whose planes it reads; the chroma walk reads the second frame's chroma.
constexpr bool rows_agree() {
    for (const Method& m : kMethods) {
        const bool reads_luma = m.routine != Routine::kNone && m.routine != Routine::kLineAverage;
        if (reads_luma != (m.second != Second::kNothing)) return false;
        if ((m.routine == Routine::kPair) != m.rewrites_partner) return false;
        const bool reads_chroma = m.rewrites_partner || m.chroma == ChromaWork::kClampRows;
        if (reads_chroma != (m.second == Second::kLumaAndChroma)) return false;
    }
    return true;
}
static_assert(rows_agree());

// The entry of `id`, or null for an identifier outside the table.
constexpr const Method* find_method(int32_t id) {
    for (const Method& m : kMethods)
        if (m.id == id) return &m;
    return nullptr;
}

}  // namespace deint
