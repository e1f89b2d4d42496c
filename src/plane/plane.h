// plane.h: the library's internal plane routines (deint_bob is public in deinterlace.h).
#pragma once

#include <cstdint>

namespace deint {

// Line averaging of one plane; deint_bob exports it. The library's own callers use this
// name, which is hidden, so their calls bind inside the library instead of going through
// the exported symbol.
void line_average(uint8_t* plane, int32_t stride, int32_t width, int32_t height, int32_t topField);

// Block deinterlacer with the field measurement (the band's missing rows); `ref` is only read.
void deint_block_field_sad(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t width,
                           int32_t height, int32_t topField, int32_t bob);

// Block deinterlacer with the frame measurement (all rows of the band); `ref` is only read.
void deint_block_frame_sad(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t width,
                           int32_t height, int32_t topField, int32_t bob);

// Frame-pair block deinterlacer: one frame-measurement decision per block rebuilds both planes.
void deint_block_pair(uint8_t* cur, uint8_t* partner, int32_t stride, int32_t width, int32_t height,
                      int32_t topField, int32_t bob);

}  // namespace deint
