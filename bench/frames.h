// SPDX-License-Identifier: BSD-2-Clause
// frames.h: 4:2:0 frames for the benchmarks: pools that are hot (two frames) or cold (128 MiB).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace bench {

struct Geometry {
    int32_t width;
    int32_t height;
    size_t luma_bytes() const { return size_t(width) * size_t(height); }
    size_t chroma_bytes() const { return luma_bytes() / 4; }
    size_t frame_bytes() const { return luma_bytes() + 2 * chroma_bytes(); }
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

enum class Content { still, moving, mixed, noisy };
inline const char* content_name(Content c) {
    switch (c) {
        case Content::still:
            return "static";
        case Content::moving:
            return "moving";
        case Content::mixed:
            return "mixed";
        case Content::noisy:
            return "noisy";
    }
    return "?";
}

enum class Temperature { hot, cold };
inline const char* temperature_name(Temperature t) {
    return t == Temperature::hot ? "hot" : "cold";
}

// One 4:2:0 frame, its planes back to back (luma stride = width, chroma stride = width / 2),
// so that one memcpy of frame_bytes() copies exactly the frame.
struct FrameView {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
};

inline constexpr size_t kColdBytes = size_t{128} << 20;

struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
};

inline constexpr size_t kSequenceFrames = 8;

// static: the same picture in every frame; moving: independent noise in every frame;
// mixed: a still textured background with slight sensor noise and two objects that move
// between the two fields of a frame (so they comb) and from frame to frame; noisy: the still
// background with fresh noise of up to 8 either way in every frame, on every plane (a block's
// sum of differences is then about 1400: every block of the block methods moves, and 3003
// rebuilds it by its clamp).
inline void paint(const Geometry& g, Content content, size_t k, FrameView f) {
    std::mt19937 rng(content == Content::moving ? uint32_t(1000 + k) : 7u);
    std::mt19937 noise(uint32_t(77 + k));
    auto background = [&](int x, int y) {
        return ((x * 7 + y * 3) / 16 + ((x / 40 + y / 40) % 2) * 60 + 40) & 0xFF;
    };
    const int frame_time = static_cast<int>(k);
    for (int y = 0; y < g.height; ++y) {
        const int t2 = 2 * frame_time + (y & 1);  // the fields are half a frame apart
        for (int x = 0; x < g.width; ++x) {
            int value;
            if (content == Content::moving) {
                value = static_cast<int>(rng() & 0xFF);
            } else {
                value = background(x, y);
                if (content == Content::noisy) value += static_cast<int>(noise() % 17) - 8;
                if (content == Content::mixed) {
                    value += static_cast<int>(noise() % 3) - 1;
                    const int box_x = (t2 * 6) % (g.width + 200) - 200;
                    const int box_y = g.height / 5;
                    if (x >= box_x && x < box_x + g.width / 4 && y >= box_y &&
                        y < box_y + g.height / 3)
                        value = ((x - box_x) * 13 ^ (y - box_y) * 5) & 0xFF;
                    const int disc_x = g.width - (t2 * 4) % (g.width + 300);
                    const int disc_y = g.height * 2 / 3, r = g.height / 8;
                    const int dx = x - disc_x, dy = y - disc_y;
                    if (dx * dx + dy * dy < r * r) value = 255 - ((dx * dx + dy) & 0x7F);
                }
            }
            f.y[size_t(y) * size_t(g.width) + size_t(x)] =
                static_cast<uint8_t>(value < 0     ? 0
                                     : value > 255 ? 255
                                                   : value);
        }
    }
    const int cw = g.width / 2, ch = g.height / 2;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const size_t at = size_t(y) * size_t(cw) + size_t(x);
            const int shake = content == Content::noisy ? static_cast<int>(noise() % 17) - 8 : 0;
            f.u[at] =
                content == Content::moving ? uint8_t(rng()) : uint8_t(128 + (x / 8) % 16 + shake);
            f.v[at] =
                content == Content::moving ? uint8_t(rng()) : uint8_t(120 + (y / 8) % 16 - shake);
        }
}

inline FrameView planes(const Geometry& g, uint8_t* base) {
    return {base, base + g.luma_bytes(), base + g.luma_bytes() + g.chroma_bytes()};
}

// A ring of frames, page-aligned, painted from a short sequence repeated; frame k's
// reference (the previous picture) is frame k - 1. Hot: two frames; cold: 128 MiB.
class FramePool {
public:
    FramePool(Geometry g, Content content, Temperature temperature)
        : geometry_(g),
          stride_((g.frame_bytes() + 4095) & ~size_t{4095}),
          count_(temperature == Temperature::hot ? 2 : std::max<size_t>(3, kColdBytes / stride_)),
          memory_(static_cast<uint8_t*>(std::aligned_alloc(4096, stride_ * count_))) {
        const std::vector<uint8_t>& sequence = painted(g, content);
        for (size_t k = 0; k < count_; ++k)
            std::memcpy(raw(k), sequence.data() + (k % kSequenceFrames) * g.frame_bytes(),
                        g.frame_bytes());
    }

    size_t count() const { return count_; }
    const Geometry& geometry() const { return geometry_; }
    uint8_t* raw(size_t k) const { return memory_.get() + (k % count_) * stride_; }
    FrameView frame(size_t k) const { return planes(geometry_, raw(k)); }

private:
    // The painted sequence, kept for the whole run: painting costs far more than copying.
    static const std::vector<uint8_t>& painted(const Geometry& g, Content content) {
        static std::map<std::pair<std::string, int>, std::vector<uint8_t>> cache;
        std::vector<uint8_t>& sequence = cache[{g.name(), static_cast<int>(content)}];
        if (sequence.empty()) {
            sequence.resize(kSequenceFrames * g.frame_bytes());
            for (size_t k = 0; k < kSequenceFrames; ++k)
                paint(g, content, k, planes(g, sequence.data() + k * g.frame_bytes()));
        }
        return sequence;
    }

    Geometry geometry_;
    size_t stride_;
    size_t count_;
    std::unique_ptr<uint8_t, AlignedFree> memory_;
};

}  // namespace bench
