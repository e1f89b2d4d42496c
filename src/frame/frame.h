// SPDX-License-Identifier: BSD-2-Clause
// frame.h: the frame job and the per-plane dispatch, written once over a back end's steps.
#pragma once

#include <cstdint>

#include "deinterlace.h"
#include "frame/methods.h"
#include "plane/block_walk.h"
#include "plane/clamp_walk.h"
#include "plane/line_average.h"

namespace deint {
// Internal linkage, as in the plane walks: each back end's file instantiates its own frame job.
namespace {

// Luma routine of `method` on one plane, `ref` being the reference or the partner; an
// identifier outside the table leaves the plane unchanged.
template <class S>
void deint_plane(uint8_t* cur, uint8_t* ref, int32_t stride, int32_t width, int32_t height,
                 int32_t top_field, const Method* method) {
    if (method == nullptr) return;
    switch (method->routine) {
        case Routine::kNone:
            return;
        case Routine::kLineAverage:
            bob_plane<S>(cur, stride, width, height, top_field);
            return;
        case Routine::kFieldSad:
            block_plane<S, BlockMode::kFieldSad>(cur, ref, stride, width, height, top_field,
                                                 method->taps);
            return;
        case Routine::kFrameSad:
            block_plane<S, BlockMode::kFrameSad>(cur, ref, stride, width, height, top_field,
                                                 method->taps);
            return;
        case Routine::kPair:
            block_plane<S, BlockMode::kPair>(cur, ref, stride, width, height, top_field,
                                             method->taps);
            return;
        case Routine::kClamp:
            clamp_plane<S>(cur, ref, stride, width, height, top_field);
            return;
    }
}

// DeinterlaceSafe: luma by the method, then the chroma planes as the method's row says: each
// line-averaged (the partner's too when the method rewrites it), or walked in its own blocks
// against the second frame's plane of the same kind.
template <class S>
void deinterlace_frame(const DeinterlaceParams& p) {
    const int32_t height = p.height & ~1;
    const int32_t top_field = p.field == 0 ? 1 : 0;
    const Method* method = find_method(p.method);

    deint_plane<S>(p.curY, p.refY, p.lumaStride, p.width, height, top_field, method);

    const int32_t chroma_width = p.chromaFormat <= 1 ? (p.width >> 1) : p.width;
    const int32_t chroma_height = p.chromaFormat == 0 ? (height >> 1) : height;
    auto line_average = [&](uint8_t* plane) {
        if (plane != nullptr)
            bob_plane<S>(plane, p.chromaStride, chroma_width, chroma_height, top_field);
    };
    if (method != nullptr && method->chroma == ChromaWork::kClampRows) {
        // Walked against the second frame's chroma, or line-averaged without it.
        if (p.curU != nullptr)
            clamp_rows_plane<S>(p.curU, p.refU, p.chromaStride, chroma_width, chroma_height,
                                top_field);
        if (p.curV != nullptr)
            clamp_rows_plane<S>(p.curV, p.refV, p.chromaStride, chroma_width, chroma_height,
                                top_field);
        return;
    }
    line_average(p.curU);
    line_average(p.curV);
    if (method != nullptr && method->rewrites_partner) {
        line_average(p.refU);
        line_average(p.refV);
    }
}

}  // namespace
}  // namespace deint
