// SPDX-License-Identifier: BSD-2-Clause
// plain_frames.h: 4:2:0 test frames in plain vectors, and direct library calls on them.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "deinterlace.h"
#include "deinterlace_host.h"
#include "frame_buffer.h"

namespace plain {

using tool::Field;

// A 4:2:0 frame in plain vectors with a generous stride: what the library is called with
// directly. Sizes are multiples of 16 and 4, so no padding rule of the tool is involved.
constexpr int kWidth = 48, kHeight = 40, kStride = 64, kChromaStride = 32;

// Every method, from the host layer's table: a method added there is run by every test here.
inline const std::vector<int32_t> kAllMethods = [] {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < deint_host_method_count(); ++i)
        ids.push_back(deint_host_method_at(i)->id);
    return ids;
}();

struct Plain {
    std::vector<uint8_t> y = std::vector<uint8_t>(kStride * kHeight);
    std::vector<uint8_t> u = std::vector<uint8_t>(kChromaStride * kHeight / 2);
    std::vector<uint8_t> v = std::vector<uint8_t>(kChromaStride * kHeight / 2);
    bool operator==(const Plain&) const = default;
};

// Deinterlaces `cur` in place by one direct library call.
inline void call_library(Plain& cur, Plain* second, Field field, int32_t method) {
    DeinterlaceParams job{};
    job.curY = cur.y.data();
    job.curU = cur.u.data();
    job.curV = cur.v.data();
    if (second) {
        job.refY = second->y.data();
        job.refU = second->u.data();
        job.refV = second->v.data();
    }
    job.lumaStride = kStride;
    job.chromaStride = kChromaStride;
    job.chromaFormat = 0;
    job.width = kWidth;
    job.height = kHeight;
    job.field = field == Field::kTop ? 0 : 1;
    job.method = method;
    DeinterlaceSafe(&job);
}

// A sequence where the reference matters: a shared still picture, and in every frame a few
// 16x16 areas replaced by noise, different ones in each frame.
inline std::vector<Plain> make_sequence(int count, uint32_t seed) {
    std::mt19937 random(seed);
    Plain base;
    for (auto& s : base.y) s = static_cast<uint8_t>(random());
    for (auto& s : base.u) s = static_cast<uint8_t>(random());
    for (auto& s : base.v) s = static_cast<uint8_t>(random());
    std::vector<Plain> frames;
    for (int f = 0; f < count; ++f) {
        Plain frame = base;
        for (int patch = 0; patch < 2; ++patch) {
            const int bx = static_cast<int>(random() % 3) * 16,
                      by = static_cast<int>(random() % 2) * 16;
            for (int r = by; r < by + 16; ++r)
                for (int c = bx; c < bx + 16; ++c)
                    frame.y[r * kStride + c] = static_cast<uint8_t>(random());
        }
        frames.push_back(frame);
    }
    return frames;
}

// Only the samples of the picture count: the padding of the plain buffers is not compared.
inline bool same_picture(const Plain& a, const Plain& b) {
    for (int r = 0; r < kHeight; ++r)
        if (std::memcmp(&a.y[r * kStride], &b.y[r * kStride], kWidth) != 0) return false;
    for (int r = 0; r < kHeight / 2; ++r)
        if (std::memcmp(&a.u[r * kChromaStride], &b.u[r * kChromaStride], kWidth / 2) != 0 ||
            std::memcmp(&a.v[r * kChromaStride], &b.v[r * kChromaStride], kWidth / 2) != 0)
            return false;
    return true;
}

}  // namespace plain
