// SPDX-License-Identifier: BSD-2-Clause
// model_backend.cpp: the model's table, beside the library's back-end tables.
#include "model/model_backend.h"

#include "model/model.h"

namespace model {
namespace {

// The measuring walks take their reference as read-only; the table shares one row type.
void field_sad(uint8_t* cur, uint8_t* ref, int32_t stride, int32_t width, int32_t height,
               int32_t top, int32_t bob) {
    block_field_sad(cur, ref, stride, width, height, top, bob);
}
void frame_sad(uint8_t* cur, uint8_t* ref, int32_t stride, int32_t width, int32_t height,
               int32_t top, int32_t bob) {
    block_frame_sad(cur, ref, stride, width, height, top, bob);
}

}  // namespace

const deint::Backend kBackend{
    "model",
    &bob_1row_8x,
    &bob_1row_16x,
    &bob_block_1row_8,
    &bob_block_1row_16,
    &bob_block_16x8,
    &calc_sad,
    &fourtap_block_1row_16,
    &bob,
    &field_sad,
    &frame_sad,
    &block_pair,
    &block_clamp,
    &clamp_rows,
};

}  // namespace model
