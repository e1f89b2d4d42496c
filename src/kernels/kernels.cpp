// kernels.cpp: the seven exported kernels, on the native back end.
#include "kernels/kernels.h"

#include "deinterlace.h"
#include "kernels/native.h"

namespace {
using K = deint::Kernels<deint::NativeSteps>;
}

extern "C" {

// The count rounds up to whole groups: 9 gives (9 + 7) >> 3 = 2, so 16 bytes are written, and zero
// or less still writes 8.
void Filter_Bob_1Row_8x(const uint8_t* above, const uint8_t* below, uint8_t* dst, int32_t count) {
    K::bob_1row_8x(above, below, dst, count);
}

void Filter_Bob_1Row_16x(const uint8_t* above, const uint8_t* below, uint8_t* dst, int32_t count) {
    K::bob_1row_16x(above, below, dst, count);
}

void Filter_Bob_Block_1Row_8(const uint8_t* above, const uint8_t* below, uint8_t* dst) {
    K::bob_block_1row_8(above, below, dst);
}

void Filter_Bob_Block_1Row_16(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                              int32_t /*stride: accepted, not used*/) {
    K::bob_block_1row_16(above, below, dst);
}

// Row 7 lies 14 x stride past each pointer, so all three buffers must reach that far.
void Filter_Bob_Block_16x8(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                           int32_t stride) {
    K::bob_block_16x8(above, below, dst, stride);
}

// Zero or negative `rows` still measures one row.
uint32_t CalcSAD(const uint8_t* p, const uint8_t* q, int32_t rows, int32_t stride) {
    return K::calc_sad(p, q, rows, stride);
}

// Also reads 16 bytes at above - 2 x stride and below + 2 x stride. Inner average 100 and outer 60
// give 100 + 40 / 4 = 110.
void Filter_4Tap_Block_1Row_16(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                               int32_t stride) {
    K::fourtap_block_1row_16(above, below, dst, stride);
}

}  // extern "C"
