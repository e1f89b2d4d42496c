// SPDX-License-Identifier: BSD-2-Clause
// analysis.h: what a person looks at: PSNR against a reference, the map of rebuilt 16x8
// blocks, and PNG pictures of frames side by side.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame_buffer.h"
#include "y4m.h"

namespace tool {

// PSNR per plane over a whole sequence: MSE = (sum of squared differences over every sample of
// every frame) / (number of samples); PSNR = 10 log10(255^2 / MSE) dB, infinite when MSE is 0.
class PsnrMeter {
public:
    void add(const Frame& output, const Frame& reference);
    double psnr(int plane) const;  // +infinity for identical planes
    size_t frames() const { return frames_; }
    // "Y 38.21 U 41.02 V 40.87 dB" ("inf" for identical planes).
    std::string summary() const;

private:
    std::array<uint64_t, 3> squared_error_{};
    std::array<uint64_t, 3> samples_{};
    int planes_ = 0;
    size_t frames_ = 0;
};

// The 16x8 blocks of the library's walk over a plane that keeps `field`: a block covers 16
// columns and eight missing lines (16 frame rows). A block counts as rebuilt when any of its
// missing-field samples differ between `before` and `after`.
struct BlockMap {
    int columns = 0;  // blocks per band
    int bands = 0;
    int first_row = 0;             // frame row where band 0 starts
    std::vector<uint8_t> rebuilt;  // bands x columns, 1 where rebuilt
    size_t rebuilt_count() const;
};
BlockMap map_rebuilt_blocks(const Plane& before, const Plane& after, Field field);

// An 8-bit RGB picture.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    Picture(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0) {}
};

// Draws a frame at (x0, y0): colour by BT.601 (studio range) when it has chroma, grey otherwise.
void draw_frame(Picture& picture, int x0, int y0, const Frame& frame);
// Frames next to one another, left to right, with a small gap; with labels, each frame's label
// is written above it (letters, digits and - . : ( ) only).
Picture side_by_side(const std::vector<const Frame*>& frames,
                     const std::vector<std::string>& labels = {});
// White text in a 5x7 font, each dot `scale` samples wide.
void draw_text(Picture& picture, int x, int y, std::string_view text, int scale);
// The luma of `frame` in grey with the rebuilt blocks of `map` tinted red.
Picture block_map_picture(const Frame& frame, const BlockMap& map);
y4m::Status write_png(const std::string& path, const Picture& picture);

}  // namespace tool
