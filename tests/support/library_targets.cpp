// SPDX-License-Identifier: BSD-2-Clause
// library_targets.cpp: the tests run over the exported functions of the shared library.
#include <string>

#include "deinterlace.h"
#include "support/targets.h"

namespace test {
namespace {

// The block routines are not exported: they are reached through a luma-only frame job.
// The heights the tests give them are even (or below 2), so clearing bit 0 changes nothing.
template <int32_t kBobMethod, int32_t kFourTapMethod>
void through_frame_job(uint8_t* cur, uint8_t* ref, int32_t stride, int32_t width, int32_t height,
                       int32_t top_field, int32_t bob) {
    DeinterlaceParams job{};
    job.curY = cur;
    job.refY = ref;
    job.lumaStride = stride;
    job.width = width;
    job.height = height;
    job.field = top_field != 0 ? 0 : 1;
    job.method = bob != 0 ? kBobMethod : kFourTapMethod;
    DeinterlaceSafe(&job);
}

// Method 3003's luma alone, through a frame job without chroma planes.
void clamp_through_frame_job(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t width,
                             int32_t height, int32_t top_field) {
    DeinterlaceParams job{};
    job.curY = cur;
    job.refY = const_cast<uint8_t*>(ref);
    job.lumaStride = stride;
    job.width = width;
    job.height = height;
    job.field = top_field != 0 ? 0 : 1;
    job.method = DEINT_BLOCK_FRAME_SAD_CLAMP;
    DeinterlaceSafe(&job);
}

const deint::Backend kExported{
    "exported",
    &Filter_Bob_1Row_8x,
    &Filter_Bob_1Row_16x,
    &Filter_Bob_Block_1Row_8,
    &Filter_Bob_Block_1Row_16,
    &Filter_Bob_Block_16x8,
    &CalcSAD,
    &Filter_4Tap_Block_1Row_16,
    &deint_bob,
    &through_frame_job<DEINT_BLOCK_FIELD_SAD_BOB, DEINT_BLOCK_FIELD_SAD_4TAP>,
    &through_frame_job<DEINT_BLOCK_FRAME_SAD_BOB, DEINT_BLOCK_FRAME_SAD_4TAP>,
    &through_frame_job<DEINT_GROUP_FRAME_SAD_BOB, DEINT_GROUP_FRAME_SAD_4TAP>,
    &clamp_through_frame_job,
    nullptr,  // a chroma plane alone is no frame job: the frame tests cover 3003's chroma
};

const deint::Backend* const kTargets[] = {&kExported};

}  // namespace

std::span<const deint::Backend* const> targets() { return kTargets; }

bool runs_here(const deint::Backend*) { return true; }

std::string target_name(const deint::Backend* target) { return target->name; }

}  // namespace test
