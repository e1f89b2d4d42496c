// SPDX-License-Identifier: BSD-2-Clause
// frame_job.h: the frame-job fuzzing harness: six planes in exact-size allocations, one
// DeinterlaceSafe call, and a check of every byte of every plane.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "deinterlace.h"
#include "deinterlace_host.h"
#include "model/model.h"
#include "planes.h"

namespace fuzz {

// The block methods read the second frame's luma; the pair methods rewrite it too.
inline bool is_block_method(int32_t method) {
    return deint_host_role(method) != DEINT_HOST_ROLE_ALONE;
}
inline bool is_pair_method(int32_t method) {
    return deint_host_role(method) == DEINT_HOST_ROLE_PAIR;
}

// The six planes of a job, what the call may do to each, and the contents to fill them with.
struct FrameCase {
    DeinterlaceParams job{};
    // cur Y, U, V, then ref Y, U, V; a null pointer in the job means no plane.
    std::array<PlaneShape, 6> planes{};
    int content = 0;  // 0 random, 1 reference equal to the frame, 2 noise, 3 extremes only
    int noise = 0;    // content 2: the reference differs by 0..noise per sample
    uint64_t seed = 0;
};

// What the library does with the job, derived from the rules a host can read in the contract:
// a plane is processed when its pointer is set, its width is not negative and it has two rows.
inline void plan_planes(FrameCase& c) {
    const DeinterlaceParams& j = c.job;
    const int32_t h = j.height & ~1;
    const bool top = j.field == 0;
    int32_t cw = 0, ch = 0;
    deint_host_job_chroma_size(j.chromaFormat, j.width, j.height, &cw, &ch);
    static constexpr const char* kNames[6] = {"curY", "curU", "curV", "refY", "refU", "refV"};
    for (size_t i = 0; i < 6; ++i) c.planes[i] = PlaneShape{kNames[i]};

    // The interpolator of moving blocks, as the model reads the method.
    const model::Method* modelled = model::find_method(j.method);
    const bool four_tap = modelled != nullptr && !modelled->two_tap;
    auto set = [&](size_t i, Role role, int32_t stride, int32_t width, int32_t rows) {
        c.planes[i] = PlaneShape{kNames[i], role, stride, width, rows, top, four_tap};
    };
    const bool luma_ok = j.width >= 0 && h >= 2;
    if (j.method == DEINT_BOB && j.curY != nullptr && luma_ok)
        set(0, Role::line_average, j.lumaStride, j.width, h);
    // A method whose chroma is rebuilt in blocks clamps luma too, and each chroma plane where
    // the second frame's plane of the same component is given.
    const DeintHostMethod* row = deint_host_method_by_id(j.method);
    const bool clamp = row != nullptr && row->chroma == DEINT_HOST_CHROMA_BLOCKS;
    if (is_block_method(j.method) && j.curY != nullptr && j.refY != nullptr && luma_ok) {
        set(0, clamp ? Role::clamped_luma : Role::block, j.lumaStride, j.width, h);
        set(3, is_pair_method(j.method) ? Role::block : Role::reference, j.lumaStride, j.width, h);
    }
    const bool chroma_ok = cw >= 0 && ch >= 2;
    uint8_t* const chroma[6] = {nullptr, j.curU, j.curV, nullptr, j.refU, j.refV};
    for (size_t i : {1u, 2u, 4u, 5u}) {
        const bool used = i < 3 || is_pair_method(j.method);
        if (used && chroma[i] != nullptr && chroma_ok)
            set(i, Role::line_average, j.chromaStride, cw, ch);
    }
    for (size_t i : {1u, 2u}) {
        if (!clamp || chroma[i] == nullptr || chroma[i + 3] == nullptr || !chroma_ok) continue;
        set(i, Role::clamped_chroma, j.chromaStride, cw, ch);
        set(i + 3, Role::chroma_reference, j.chromaStride, cw, ch);
    }
}

inline std::string describe(const char* target, const FrameCase& c) {
    const DeinterlaceParams& j = c.job;
    char text[320];
    std::snprintf(text, sizeof text,
                  "%s: method %d field %u chromaFormat %u width %d height %d lumaStride %d "
                  "chromaStride %d content %d noise %d seed %llu",
                  target, j.method, j.field, j.chromaFormat, j.width, j.height, j.lumaStride,
                  j.chromaStride, c.content, c.noise, static_cast<unsigned long long>(c.seed));
    return text;
}

// Allocates and fills the planes, runs the call and checks every plane.
inline void run_frame_case(const char* target, FrameCase& c) {
    plan_planes(c);
    DeinterlaceParams& j = c.job;
    uint8_t** const pointers[6] = {&j.curY, &j.curU, &j.curV, &j.refY, &j.refU, &j.refV};
    std::array<Plane, 6> planes;
    for (size_t i = 0; i < 6; ++i) {
        if (*pointers[i] == nullptr) continue;
        planes[i] = Plane(c.planes[i]);
        *pointers[i] = planes[i].row0();
    }

    SplitMix random(c.seed);
    for (const Plane& plane : planes) fill(plane, random, c.content == 3);
    // A reference equal to the frame (static blocks), or apart by up to `noise` per sample: a
    // mean difference near 2 puts block sums around the thresholds.
    if ((c.content == 1 || c.content == 2) && planes[3].size() == planes[0].size())
        add_noise(planes[0], planes[3], random, c.content == 2 ? c.noise : 0);

    std::array<std::vector<uint8_t>, 6> before;
    for (size_t i = 0; i < 6; ++i)
        before[i].assign(planes[i].data(), planes[i].data() + planes[i].size());

    // The same job on copies, through the plain per-sample model.
    std::array<PlaneCopy, 6> model_planes;
    DeinterlaceParams model_job = j;
    uint8_t** const model_pointers[6] = {&model_job.curY, &model_job.curU, &model_job.curV,
                                         &model_job.refY, &model_job.refU, &model_job.refV};
    for (size_t i = 0; i < 6; ++i) {
        if (*pointers[i] == nullptr) continue;
        model_planes[i] = copy_of(planes[i]);
        *model_pointers[i] = model_planes[i].row0;
    }
    model::deinterlace_frame(model_job);

    const std::string context = describe(target, c);
    DeinterlaceSafe(&j);

    for (size_t i = 0; i < 6; ++i) {
        if (*pointers[i] == nullptr) continue;
        check_plane(context, planes[i], before[i]);
        check_against_model(context, planes[i], before[i], model_planes[i]);
    }
}

// Garbage that the library must never use: it is not a valid address.
inline void* reserved_garbage(ByteReader& in) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(0xDEAD0000u | in.u16()));
}

// A job within the host limits, drawn from the input: every field, both stride signs, every
// chroma format, null chroma planes, and small geometry so that each run is fast.
inline FrameCase draw_valid_case(ByteReader& in) {
    // Every method the hosts know, then identifiers the library must ignore.
    static const std::vector<int32_t> kMethods = [] {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < deint_host_method_count(); ++i)
            ids.push_back(deint_host_method_at(i)->id);
        ids.insert(ids.end(), {1, -1, INT32_MIN, 2009});
        return ids;
    }();
    static constexpr uint32_t kFields[] = {0, 1, 2, 0xFFFFFFFFu};
    static constexpr uint32_t kFormats[] = {0, 1, 2, 7};
    FrameCase c;
    DeinterlaceParams& j = c.job;
    j.method = kMethods[in.byte() % kMethods.size()];
    j.field = in.pick(kFields);
    j.chromaFormat = in.pick(kFormats);
    j.width = draw_width(in);
    j.height = (j.chromaFormat == 0 ? 4 : 2) + in.byte() % 37;  // bit 0 may be set: ignored
    // Wide rows stay short to keep runs fast: 18..23 rows still give one measured band.
    if (j.width >= 1000) j.height = 18 + j.height % 6;

    const int32_t luma_extent = j.method == DEINT_BOB ? deint_host_line_average_extent(j.width)
                                : is_block_method(j.method) ? deint_host_block_extent(j.width)
                                                            : 0;
    int32_t cw = 0, ch = 0;
    deint_host_job_chroma_size(j.chromaFormat, j.width, j.height, &cw, &ch);
    auto stride = [&](int32_t extent) {
        const int32_t s = round_up(std::max(4, extent), 4) + 4 * (in.byte() % 4);
        return in.flag() ? -s : s;
    };
    j.lumaStride = stride(luma_extent);
    j.chromaStride = stride(deint_host_line_average_extent(cw));

    // Non-null placeholders: run_frame_case puts the planes there.
    uint8_t* const here = reinterpret_cast<uint8_t*>(&c);
    const uint8_t absent = in.byte();
    j.curY = here;
    j.curU = (absent & 1) ? nullptr : here;
    j.curV = (absent & 2) ? nullptr : here;
    j.refU = (absent & 4) ? nullptr : here;
    j.refV = (absent & 8) ? nullptr : here;
    j.refY = (absent & 16) && !is_block_method(j.method) ? nullptr : here;
    j.reservedY = reserved_garbage(in);
    j.reservedU = reserved_garbage(in);
    j.reservedV = reserved_garbage(in);
    j.reserved = in.u16();
    const uint8_t content = in.byte();
    c.content = content % 4;
    c.noise = (content >> 2) % 8;
    c.seed = in.rest_hash();
    return c;
}

}  // namespace fuzz
