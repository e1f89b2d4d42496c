// plane.cpp: the plane routines of this build, on the native back end.
#include "plane/plane.h"

#include "deinterlace.h"
#include "kernels/native.h"
#include "plane/walk.h"

namespace deint {

// Binds the plane walks to the native back end. Each function hands its arguments to one walk,
// which itself returns without writing on a null plane, negative width or fewer than two rows.
void line_average(uint8_t* plane, int32_t stride, int32_t width, int32_t height, int32_t topField) {
    bob_plane<NativeSteps>(plane, stride, width, height, topField);
}

void deint_block_field_sad(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t width,
                           int32_t height, int32_t topField, int32_t bob) {
    // The reference is only read; the walk shares one row type for both planes.
    block_plane<NativeSteps, BlockMode::field_sad>(cur, const_cast<uint8_t*>(ref), stride, width,
                                                   height, topField, bob);
}

// A block counts as moving only above 512, so 256 samples each differing by 2 stay untouched,
// except in the last band, which is rebuilt unmeasured.
void deint_block_frame_sad(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t width,
                           int32_t height, int32_t topField, int32_t bob) {
    block_plane<NativeSteps, BlockMode::frame_sad>(cur, const_cast<uint8_t*>(ref), stride, width,
                                                   height, topField, bob);
}

void deint_block_pair(uint8_t* cur, uint8_t* partner, int32_t stride, int32_t width, int32_t height,
                      int32_t topField, int32_t bob) {
    // Both planes get written, so neither is const, and one stride serves both.
    block_plane<NativeSteps, BlockMode::pair>(cur, partner, stride, width, height, topField, bob);
}

}  // namespace deint

// With height 6 and nonzero topField, rows 1 and 3 are averaged and row 5 copies row 4.
extern "C" void deint_bob(uint8_t* plane, int32_t stride, int32_t width, int32_t height,
                          int32_t topField) {
    deint::line_average(plane, stride, width, height, topField);
}
