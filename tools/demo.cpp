// SPDX-License-Identifier: BSD-2-Clause
// demo.cpp: synthesises an interlaced sequence with a known progressive truth and compares
// every method on it.
#include "demo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis.h"
#include "cli.h"
#include "methods.h"
#include "sequencer.h"

namespace tool {
namespace {

// A fixed pseudo-random value per position: the still texture.
uint32_t hash(uint32_t x, uint32_t y) {
    // Unsigned arithmetic wraps modulo 2^32, so overflow is well defined, and the result depends
    // on the position alone: every picture gets the same texture.
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

struct Colour {
    uint8_t y, u, v;
};

// One moving object: a rectangle or a disc with its own stripes, moving at (dx, dy) a field.
struct Mover {
    // x and y are the top left corner of the bounding box at field time 0. They are fractional so
    // that slow objects can move by less than a sample per field.
    double x, y, dx, dy;
    int w, h;
    bool disc;
    Colour colour;
};

// Order matters where objects overlap: scene() takes the first entry that covers a sample, so
// earlier entries lie in front.
constexpr Mover kMovers[] = {
    {60, 250, 0.5, 0, 120, 90, false, {170, 90, 160}},  // creeping
    {100, 380, 3, 0, 90, 90, true, {210, 160, 100}},    // walking pace
    {500, 120, -9, 0, 110, 70, false, {80, 180, 120}},  // fast, leftwards
    {0, 470, 24, 0, 40, 80, false, {235, 128, 128}},    // very fast bar
    {600, 60, 0, 4, 60, 60, true, {120, 100, 200}},     // falling
};

// The box is half open, so a width of 120 covers 120 columns even at a fractional position. The
// creeping box covers columns 60 to 179 at t = 0, and 61 to 180 at both t = 1 (left = 60.5) and t
// = 2.
bool inside(const Mover& m, double t, int x, int y) {
    const double left = m.x + m.dx * t, top = m.y + m.dy * t;
    if (m.disc) {
        const double rx = m.w / 2.0, ry = m.h / 2.0;
        // Offsets from the centre are scaled by the radii, so unequal w and h give an ellipse;
        // both must be non-zero for a disc.
        const double nx = (x - left - rx) / rx, ny = (y - top - ry) / ry;
        return nx * nx + ny * ny <= 1.0;
    }
    return x >= left && x < left + m.w && y >= top && y < top + m.h;
}

Colour background(int x, int y) {
    // The remainder 0 to 16 becomes int before the subtraction, giving a signed offset from -8 to
    // 8.
    const int noise =
        static_cast<int>(hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) % 17) - 8;
    int luma = 70 + x / 8 + y / 12 + noise;
    // Fine horizontal detail, still: one-row lines (a woven picture keeps them, averaging
    // the lines of one field loses them), thin rules every fourth row, a small checkerboard.
    if (x >= 440 && x < 680 && y >= 320 && y < 400) luma = (y & 1) ? 100 : 160;
    // Multiples of four are all even rows, so these rules lie wholly in the top field and the
    // bottom field holds no trace of them.
    if (x >= 20 && x < 380 && y >= 20 && y < 120 && y % 4 == 0) luma = 225;
    if (x >= 420 && x < 560 && y >= 440 && y < 560) luma = ((x / 2 + y / 2) & 1) ? 40 : 220;
    // At 720x576 the chroma ramps stay within 113 to 142 and 116 to 139, so only luma is clamped.
    return {static_cast<uint8_t>(std::clamp(luma, 16, 235)),
            static_cast<uint8_t>(128 + (x - 360) / 24), static_cast<uint8_t>(128 + (y - 288) / 24)};
}

Colour scene(double t, int x, int y) {
    for (const Mover& m : kMovers)
        if (inside(m, t, x, y)) {
            // Diagonal stripes make the motion of each object visible in every field.
            const int stripe =
                ((x - static_cast<int>(m.dx * t)) + (y - static_cast<int>(m.dy * t))) / 6 & 1;
            // Dark stripes take half the luma plus 20, so 170 alternates with 105, while chroma
            // stays the same across the object.
            return {static_cast<uint8_t>(stripe ? m.colour.y : m.colour.y / 2 + 20), m.colour.u,
                    m.colour.v};
        }
    return background(x, y);
}

}  // namespace

std::vector<std::unique_ptr<Frame>> synthesise_progressive(const y4m::Format& format, int count) {
    std::vector<std::unique_ptr<Frame>> pictures;
    for (int t = 0; t < count; ++t) {
        auto frame = std::make_unique<Frame>(format);
        Plane& luma = frame->plane(0);
        for (int r = 0; r < luma.height(); ++r)
            for (int c = 0; c < luma.width(); ++c) luma.row(r)[c] = scene(t, c, r).y;
        for (int p = 1; p < frame->plane_count(); ++p) {
            Plane& chroma = frame->plane(p);
            // Chroma is picked at one luma position per sample, not averaged: in 4:2:0 both steps
            // are 2, and chroma column 10, row 5 takes the colour at column 20, row 10.
            const int sx = format.width / chroma.width(), sy = format.height / chroma.height();
            for (int r = 0; r < chroma.height(); ++r)
                for (int c = 0; c < chroma.width(); ++c) {
                    const Colour colour = scene(t, c * sx, r * sy);
                    chroma.row(r)[c] = p == 1 ? colour.u : colour.v;
                }
        }
        frame->fill_padding();
        pictures.push_back(std::move(frame));
    }
    return pictures;
}

std::vector<std::unique_ptr<Frame>> interlace(const std::vector<std::unique_ptr<Frame>>& pictures) {
    std::vector<std::unique_ptr<Frame>> frames;
    // Testing n + 1 keeps an empty list from wrapping the unsigned size and drops an unpaired last
    // picture. Frame 3 comes from pictures 6 and 7.
    for (size_t n = 0; n + 1 < pictures.size(); n += 2) {
        auto frame = std::make_unique<Frame>(pictures[n]->format());
        // This brings the even rows of every plane; the loop below then replaces the odd ones, in
        // chroma as well as luma.
        frame->copy_from(*pictures[n]);
        for (int p = 0; p < frame->plane_count(); ++p) {
            Plane& plane = frame->plane(p);
            for (int r = 1; r < plane.height(); r += 2)
                std::memcpy(plane.row(r), pictures[n + 1]->plane(p).row(r),
                            static_cast<size_t>(plane.width()));
        }
        // The padding copied with the first picture no longer matches the replaced odd rows, so it
        // is filled again.
        frame->fill_padding();
        frames.push_back(std::move(frame));
    }
    return frames;
}

int run_demo(const DemoOptions& options) {
    const y4m::Format format{720, 576, y4m::Chroma::k420};
    constexpr int kFrames = 20;
    constexpr size_t kPictureFrame = kFrames / 2;  // the frame shown in the picture, from 0
    const auto pictures = synthesise_progressive(format, 2 * kFrames);
    const auto frames = interlace(pictures);

    std::printf("%s\n", GetDeinterlaceVersionInfo());
    std::printf(
        "Synthetic %dx%d 4:2:0, %d interlaced frames (top field first) woven from %d "
        "progressive pictures:\nstill textured background with one-row lines, objects "
        "moving at 0.5 to 24 samples a field.\n",
        format.width, format.height, kFrames, 2 * kFrames);
    std::printf(
        "PSNR: luma against the progressive picture of the kept field. Rebuilt: share "
        "of 16x8 blocks\nwhose missing-field samples changed. Speed: library calls "
        "alone, one thread, frames in cache.\nThese figures are for this one synthetic "
        "content on this CPU: the methods rank otherwise on\nother pictures. Measured "
        "figures on camera footage and the target CPUs: docs/performance.md.\n\n");
    std::printf("%-6s %-16s %10s %9s %10s\n", "method", "name", "luma PSNR", "rebuilt", "frames/s");

    Frame bob_picture(format), method_picture(format);
    for (const MethodEntry& method : list_methods()) {
        PsnrMeter psnr;
        // The callback holds these and the meter by reference, so they are declared before the
        // sequencer and outlive it. Frame::index stays 0 in the synthetic frames, hence the
        // separate output count.
        size_t rebuilt = 0, blocks = 0, index = 0;
        SequencerSettings settings;
        settings.method = method.id;
        // This must agree with interlace(), which puts the earlier picture in the even rows; the
        // PSNR reference 2 * index relies on it too.
        settings.interlace = y4m::Interlace::kTopFirst;
        settings.keep_input = true;  // the rebuilt blocks are found against the input
        Sequencer sequencer(settings, format, [&](const OutputFrame& out) -> Outcome {
            // Output frame n keeps the top field, which was sampled at field time 2n.
            psnr.add(out.output, *pictures[2 * index]);
            const BlockMap map = map_rebuilt_blocks(out.input->plane(0), out.output.plane(0),
                                                    out.kept.value_or(Field::kTop));
            rebuilt += map.rebuilt_count();
            blocks += map.rebuilt.size();
            if (index == kPictureFrame) {
                if (method.id == DEINT_BOB) bob_picture.copy_from(out.output);
                if (method.id == options.picture_method) method_picture.copy_from(out.output);
            }
            ++index;
            return {};
        });
        for (const auto& frame : frames) {
            const FramePtr input = sequencer.acquire();
            // Each method works on a copy, so the woven frames stay unchanged for the next method
            // and for the picture.
            input->copy_from(*frame);
            if (!sequencer.push(std::move(input)).ok()) return kExitInternal;
        }
        // The figures below are read only once finish() has succeeded, when the callback's totals
        // are complete.
        if (!sequencer.finish().ok()) return kExitInternal;
        const double fps =
            sequencer.library_seconds() > 0
                ? static_cast<double>(sequencer.library_frames()) / sequencer.library_seconds()
                : 0.0;
        char db[16];
        // The unit is joined to the number first so that both align right in one column; identical
        // planes print as "inf dB".
        std::snprintf(db, sizeof db, "%.2f dB", psnr.psnr(0));
        std::printf("%-6d %-16s %10s %8.1f%% %10.0f\n", static_cast<int>(method.id),
                    method.short_name.c_str(), db, blocks ? 100.0 * rebuilt / blocks : 0.0, fps);
    }

    std::vector<const Frame*> panels = {frames[kPictureFrame].get(), &bob_picture};
    std::vector<std::string> labels = {"interlaced input", "0 bob"};
    // With bob as the chosen method its panel is already there, so the picture has two panels
    // instead of three. Panels and labels must grow together.
    if (options.picture_method != DEINT_BOB) {
        panels.push_back(&method_picture);
        labels.push_back(std::to_string(options.picture_method) + " " +
                         short_name(options.picture_method));
    }
    if (y4m::Status status = write_png(options.png, side_by_side(panels, labels)); !status.ok()) {
        print_error(status.error);
        return kExitWrite;
    }
    // The frame number is printed from 1, so index 10 shows as 11. The temporary string behind
    // c_str() lives until the whole printf call ends.
    std::printf("\nFrame %zu, interlaced input | line averaging%s: %s\n", kPictureFrame + 1,
                options.picture_method != DEINT_BOB
                    ? (" | " + short_name(options.picture_method)).c_str()
                    : "",
                options.png.c_str());
    // Output errors are not checked here: on this code main() flushes standard output and turns a
    // failure into kExitWrite.
    return kExitOk;
}

}  // namespace tool
