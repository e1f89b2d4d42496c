// dispatch.h: the per-plane dispatch from method identifier to plane routine.
#pragma once

#include <cstdint>

namespace deint {

// Luma routine of `method` on one plane (method 0: line averaging; 2002-2007: the block
// deinterlacers, `ref` being the reference or the partner); any other identifier leaves
// the plane unchanged.
void deint_plane(uint8_t* cur, uint8_t* ref, int32_t stride, int32_t width, int32_t height,
                 int32_t topField, int32_t method);

}  // namespace deint
