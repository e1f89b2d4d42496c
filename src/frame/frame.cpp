// frame.cpp: DeinterlaceSafe, the frame job, and the per-plane method dispatch.
#include "deinterlace.h"
#include "frame/dispatch.h"
#include "plane/plane.h"

namespace deint {

// Deinterlaces one frame in place: luma goes through a switch on the method identifier to one
// plane routine, then chroma is line-averaged whatever the method. The frame job works out the
// height, field flag and chroma size once, so its plane calls agree on the field.
void deint_plane(uint8_t* cur, uint8_t* ref, int32_t stride, int32_t width, int32_t height,
                 int32_t topField, int32_t method) {
    switch (method) {
        case DEINT_BOB:
            line_average(cur, stride, width, height, topField);
            return;
        // The last argument picks the interpolator: 1 for the Bob identifiers, 0 for the 4 tap
        // ones.
        case DEINT_BLOCK_FIELD_SAD_BOB:
            deint_block_field_sad(cur, ref, stride, width, height, topField, 1);
            return;
        case DEINT_BLOCK_FRAME_SAD_BOB:
            deint_block_frame_sad(cur, ref, stride, width, height, topField, 1);
            return;
        case DEINT_BLOCK_FIELD_SAD_4TAP:
            deint_block_field_sad(cur, ref, stride, width, height, topField, 0);
            return;
        case DEINT_BLOCK_FRAME_SAD_4TAP:
            deint_block_frame_sad(cur, ref, stride, width, height, topField, 0);
            return;
        case DEINT_GROUP_FRAME_SAD_4TAP:
            deint_block_pair(cur, ref, stride, width, height, topField, 0);
            return;
        case DEINT_GROUP_FRAME_SAD_BOB:
            deint_block_pair(cur, ref, stride, width, height, topField, 1);
            return;
        default:  // DEINT_TRY and unknown identifiers: the plane stays as it is
            return;
    }
}

}  // namespace deint

extern "C" void DeinterlaceSafe(const DeinterlaceParams* params) {
    const DeinterlaceParams& p = *params;
    // Clearing the low bit drops an odd last row: 481 becomes 480, giving both fields equally many
    // lines.
    const int32_t height = p.height & ~1;
    const int32_t top_field = p.field == 0 ? 1 : 0;

    deint::deint_plane(p.curY, p.refY, p.lumaStride, p.width, height, top_field, p.method);

    // With 720x480 luma, format 0 gives 360x240, format 1 gives 360x480 and format 2 gives
    // 720x480.
    const int32_t chroma_width = p.chromaFormat <= 1 ? (p.width >> 1) : p.width;
    const int32_t chroma_height = p.chromaFormat == 0 ? (height >> 1) : height;
    auto line_average = [&](uint8_t* plane) {
        if (plane != nullptr)
            deint::line_average(plane, p.chromaStride, chroma_width, chroma_height, top_field);
    };
    // Runs even for identifiers that leave luma unchanged.
    line_average(p.curU);
    line_average(p.curV);
    // The pair methods also rebuild the partner, so its chroma must match.
    if (p.method == DEINT_GROUP_FRAME_SAD_4TAP || p.method == DEINT_GROUP_FRAME_SAD_BOB) {
        line_average(p.refU);
        line_average(p.refV);
    }
}
