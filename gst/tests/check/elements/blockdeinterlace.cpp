// SPDX-License-Identifier: BSD-2-Clause
// blockdeinterlace.cpp: the blockdeinterlace element (GstCheck, GstHarness) against the library
// called directly on copies of the same frames, with the command-line tool's frame rules written
// out plainly: frame i is compared with frame i - 1 (the first with the second), pairs are (0, 1),
// (2, 3), ... with an odd last frame paired with a copy of itself, and at double rate each frame
// gives its first field, then the other, both rebuilt from the frame as delivered.
//
// Usage: gst_element_test [SEED]. Needs GST_PLUGIN_PATH to name the build's gst/ folder;
// GST_CHECKS=test_name runs one test.
#include <gst/check/gstcheck.h>
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "deinterlace.h"
#include "deinterlace_host.h"

namespace {

// Each test builds synthetic frames, pushes them as buffers through the element in a GstHarness,
// and compares what comes out, byte for byte and timestamp for timestamp, with a list of Expected
// outputs. That list comes from calling the library on padded planar copies of the same frames, so
// a frame travels Frame, LibraryFrame, DeinterlaceParams and back to Frame on one side, and Frame,
// GstBuffer, element and Frame on the other. Frames are numbered by input position, and the number
// alone gives the timestamp. Held frames come out at EOS, so tests of holding methods send it
// before they pull and compare.
constexpr int kFps = 25;
// This is 40 ms, and its half, 20 ms, is exact in nanoseconds, so the double rate timestamps can
// be compared for equality without allowing for rounding.
constexpr GstClockTime kFrameDuration = GST_SECOND / kFps;

// main may replace this before the suite runs. The tests build their own generators from it, so
// one test run alone with the same seed sees the same frames as in a full run.
uint32_t seed = 12345;

// fail_unless, with the seed that reproduces the failure.
#define fail_unless_seeded(cond, format, ...) \
    fail_unless(cond, "%s: " format " (seed %u)", #cond, __VA_ARGS__ __VA_OPT__(, ) seed)

// --- frames -----------------------------------------------------------------------------------

enum class Kind { kPlanar, kGray, kSemi };

// The name goes into the caps string while the enum value goes into GstVideoInfo, so the two must
// describe the same format.
struct FormatCase {
    const char* name;
    GstVideoFormat format;
    Kind kind;
    uint32_t chroma_format;  // the library's: 0 4:2:0, 1 4:2:2, 2 4:4:4
};

// Entry 0, I420, is the format of the tests that do not loop over formats. GRAY8 has a
// chroma_format value as well, but to_library stops after luma for it, so no chroma size is
// derived from that value.
constexpr FormatCase kFormats[] = {
    {"I420", GST_VIDEO_FORMAT_I420, Kind::kPlanar, 0},
    {"YV12", GST_VIDEO_FORMAT_YV12, Kind::kPlanar, 0},
    {"Y42B", GST_VIDEO_FORMAT_Y42B, Kind::kPlanar, 1},
    {"Y444", GST_VIDEO_FORMAT_Y444, Kind::kPlanar, 2},
    {"GRAY8", GST_VIDEO_FORMAT_GRAY8, Kind::kGray, 2},
    {"NV12", GST_VIDEO_FORMAT_NV12, Kind::kSemi, 0},
    {"NV21", GST_VIDEO_FORMAT_NV21, Kind::kSemi, 0},
};

// Every method the element offers: the host layer's, but for 2008, which leaves luma unchanged.
const std::vector<int32_t> kMethods = [] {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < deint_host_method_count(); ++i)
        if (deint_host_method_at(i)->id != DEINT_TRY) ids.push_back(deint_host_method_at(i)->id);
    return ids;
}();

bool is_pair(int32_t m) { return deint_host_role(m) == DEINT_HOST_ROLE_PAIR; }
bool is_reference(int32_t m) { return deint_host_role(m) == DEINT_HOST_ROLE_REFERENCE; }

// A frame as tight planes: plane p holds bytes(p) x rows(p) bytes, in GStreamer's plane order.
struct Geometry {
    FormatCase format;
    int width, height;
    // Set by gst_video_info_set_format, so it holds the progressive default layout. make_buffer
    // works out the layout of interlaced caps separately, because its plane offsets can differ.
    GstVideoInfo info;

    Geometry(const FormatCase& f, int w, int h) : format(f), width(w), height(h) {
        gst_video_info_set_format(&info, f.format, static_cast<guint>(w), static_cast<guint>(h));
    }
    int planes() const { return static_cast<int>(GST_VIDEO_INFO_N_PLANES(&info)); }
    // The plane number is passed as a component number, which works because both chroma components
    // have the same size in these formats. In NV12 and NV21 plane 1 carries two bytes per chroma
    // sample: a width of 41 gives 21 samples, hence 42 bytes per row.
    int bytes(int p) const {
        return GST_VIDEO_INFO_COMP_WIDTH(&info, p) * (format.kind == Kind::kSemi && p == 1 ? 2 : 1);
    }
    // GStreamer rounds subsampled sizes up, so a 4:2:0 picture of height 30 has 15 chroma rows, an
    // odd number that to_library has to pad.
    int rows(int p) const { return GST_VIDEO_INFO_COMP_HEIGHT(&info, p); }
};

using Frame = std::array<std::vector<uint8_t>, 3>;

// Static noise with a moving band and a few changed samples, so that blocks of every kind
// (static, moving, near the threshold) occur.
std::vector<Frame> make_frames(const Geometry& g, int count, std::mt19937& rng) {
    // The noise is drawn once and shared by all frames of the call, so outside the band and the
    // few changed samples consecutive frames are identical. The generator is passed by reference
    // and advances, so a second call with it gives other noise.
    std::vector<Frame> frames(static_cast<size_t>(count));
    Frame base;
    for (int p = 0; p < g.planes(); ++p) {
        base[p].resize(static_cast<size_t>(g.bytes(p) * g.rows(p)));
        for (uint8_t& b : base[p]) b = static_cast<uint8_t>(rng());
    }
    for (int i = 0; i < count; ++i) {
        Frame f = base;
        for (int p = 0; p < g.planes(); ++p) {
            const int rows = g.rows(p), bytes = g.bytes(p);
            // The band covers the second quarter of each plane, rows 12 to 23 of 48. Its pattern
            // depends on the frame number i, so it differs from frame to frame while the rows
            // around it stay put.
            for (int r = rows / 4; r < rows / 2; ++r)
                for (int c = 0; c < bytes; ++c)
                    f[p][static_cast<size_t>(r * bytes + c)] =
                        static_cast<uint8_t>((c * 7 + r * 3 + i * 29) ^ (i * 13));
            // Each round draws a value and then a position, since the right side of an assignment
            // is evaluated first from C++17 on. Two rounds may hit the same sample, so up to eight
            // samples per plane change.
            for (int k = 0; k < 8; ++k) f[p][rng() % f[p].size()] = static_cast<uint8_t>(rng());
        }
        frames[static_cast<size_t>(i)] = std::move(f);
    }
    return frames;
}

// --- the library called directly --------------------------------------------------------------

int round_up(int v, int m) { return (v + m - 1) / m * m; }

// One plane padded as the tool pads it: columns up to the even work width repeat the last
// sample, the rest of the row is zero, rows below the picture repeat the row two above.
struct Padded {
    // The buffer has stride x work_rows bytes. The library works on work_width x work_rows of it,
    // while width and rows remember the real picture for unpad.
    std::vector<uint8_t> data;
    int width, work_width, rows, work_rows, stride;

    Padded(const uint8_t* tight, int w, int ww, int h, int wh, int s)
        : data(static_cast<size_t>(s * wh), 0),
          width(w),
          work_width(ww),
          rows(h),
          work_rows(wh),
          stride(s) {
        // The padding column repeats the last real sample. With a width of 41 and a work width of
        // 42, column 41 takes the value of column 40; bytes from the work width up to the stride
        // keep the zero from the initialiser.
        for (int r = 0; r < h; ++r) {
            uint8_t* row = &data[static_cast<size_t>(r * s)];
            std::memcpy(row, tight + r * w, static_cast<size_t>(w));
            for (int c = w; c < ww; ++c) row[c] = row[w - 1];
        }
        // Copying from two rows above keeps a padded row in the same field as its source. With 30
        // rows padded to 32, row 30 copies row 28 and row 31 copies row 29. Going upwards lets a
        // third padded row copy one that was just filled. A plane of a single row has no row two
        // above, so row 1 copies row 0.
        for (int r = h; r < wh; ++r)
            std::memcpy(&data[static_cast<size_t>(r * s)],
                        &data[static_cast<size_t>((r >= 2 ? r - 2 : r - 1) * s)],
                        static_cast<size_t>(s));
    }
    // Writes the picture back without its padding, so whatever the library did to padded columns
    // and rows has no part in the comparison. The target must already hold width x rows bytes.
    void unpad(uint8_t* tight) const {
        for (int r = 0; r < rows; ++r)
            std::memcpy(tight + r * width, &data[static_cast<size_t>(r * stride)],
                        static_cast<size_t>(width));
    }
};

// A frame in the library's planar terms: luma and, unless grey, two chroma planes (the
// interleaved chroma of NV12/NV21 is split, so these formats are checked against planar bytes).
struct LibraryFrame {
    // Holds one plane for grey and three for the other formats; make_job and single test for a
    // size of 3 to decide whether there is chroma.
    std::vector<Padded> planes;
};

// Makes fresh copies, so the library can rebuild them in place while the source Frame stays as
// delivered and can serve again as a reference or for the other field.
LibraryFrame to_library(const Geometry& g, const Frame& f) {
    const int ww = g.width + (g.width & 1);
    const bool v420 = g.format.chroma_format == 0;
    // Rounding a 4:2:0 height to a multiple of 4 makes the chroma height even, so both chroma
    // fields have the same number of rows: 30 becomes 32 with 16 chroma rows. The other formats
    // need an even height only, so there 30 stays 30.
    const int wh = round_up(g.height, v420 && g.format.kind != Kind::kGray ? 4 : 2);
    LibraryFrame out;
    // The width is rounded up to whole blocks of 16 and one more block is added: 64 gives a stride
    // of 80, and 41 gives 42, then 48, then 64.
    const int luma_stride = round_up(std::max(ww, 16), 16) + 16;
    out.planes.emplace_back(f[0].data(), g.width, ww, g.height, wh, luma_stride);
    if (g.format.kind == Kind::kGray) return out;
    const int cw = GST_VIDEO_INFO_COMP_WIDTH(&g.info, 1);
    const int ch = GST_VIDEO_INFO_COMP_HEIGHT(&g.info, 1);
    // Chroma work sizes follow from the padded luma size, not from the chroma size itself. For a
    // 4:2:0 or 4:2:2 width of 41 this is 42 / 2 = 21, equal to the real chroma width; for 4:4:4 it
    // is 42 against 41 real samples.
    const int cww = g.format.chroma_format == 2 ? ww : ww / 2;
    const int cwh = v420 ? wh / 2 : wh;
    const int chroma_stride = round_up(std::max(cww, 16), 16) + 16;
    if (g.format.kind == Kind::kSemi) {
        std::vector<uint8_t> u(static_cast<size_t>(cw * ch)), v(u.size());
        // The first byte of each pair goes to u whatever it means, so for NV21 u holds V.
        // from_library puts the bytes back in the same order, so the planes need no swap.
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = f[1][2 * i];
            v[i] = f[1][2 * i + 1];
        }
        out.planes.emplace_back(u.data(), cw, cww, ch, cwh, chroma_stride);
        out.planes.emplace_back(v.data(), cw, cww, ch, cwh, chroma_stride);
    } else {
        out.planes.emplace_back(f[1].data(), cw, cww, ch, cwh, chroma_stride);
        out.planes.emplace_back(f[2].data(), cw, cww, ch, cwh, chroma_stride);
    }
    return out;
}

// The reverse of to_library: it takes the planes in the same order and sizes the result from the
// Geometry, so the Frame can be compared directly with one from read_buffer. For grey it stops
// after luma.
Frame from_library(const Geometry& g, const LibraryFrame& lf) {
    Frame f;
    for (int p = 0; p < g.planes(); ++p) f[p].resize(static_cast<size_t>(g.bytes(p) * g.rows(p)));
    lf.planes[0].unpad(f[0].data());
    if (g.format.kind == Kind::kPlanar) {
        lf.planes[1].unpad(f[1].data());
        lf.planes[2].unpad(f[2].data());
    } else if (g.format.kind == Kind::kSemi) {
        std::vector<uint8_t> u(f[1].size() / 2), v(f[1].size() / 2);
        lf.planes[1].unpad(u.data());
        lf.planes[2].unpad(v.data());
        for (size_t i = 0; i < u.size(); ++i) {
            f[1][2 * i] = u[i];
            f[1][2 * i + 1] = v[i];
        }
    }
    return f;
}

// The host layer's geometry of the library's planar frames: NV12 and NV21 are split above, so
// they are deinterlaced as 4:2:0.
DeintHostGeometry host_geometry(const Geometry& g) {
    const DeintHostChroma chroma = g.format.kind == Kind::kGray  ? DEINT_HOST_CHROMA_GREY
                                   : g.format.chroma_format == 0 ? DEINT_HOST_CHROMA_420
                                   : g.format.chroma_format == 1 ? DEINT_HOST_CHROMA_422
                                                                 : DEINT_HOST_CHROMA_444;
    DeintHostGeometry out{};
    fail_unless_seeded(deint_host_geometry(chroma, g.width, g.height, &out) == 0, "%dx%d", g.width,
                       g.height);
    return out;
}

DeintHostFrame host_frame(LibraryFrame& f) {
    DeintHostFrame out{};
    for (size_t p = 0; p < f.planes.size(); ++p) {
        out.data[p] = f.planes[p].data.data();
        out.stride[p] = f.planes[p].stride;
    }
    return out;
}

// One library call through the host layer's job, `second` the reference or the partner.
void run_job(const Geometry& g, LibraryFrame& cur, LibraryFrame* second, int field,
             int32_t method) {
    const DeintHostGeometry geometry = host_geometry(g);
    const DeintHostFrame c = host_frame(cur);
    DeintHostFrame s{};
    if (second != nullptr) s = host_frame(*second);
    DeinterlaceParams job{};
    fail_unless_seeded(deint_host_job(&geometry, method,
                                      field == 0 ? DEINT_HOST_FIELD_TOP : DEINT_HOST_FIELD_BOTTOM,
                                      &c, second != nullptr ? &s : nullptr, nullptr, &job) == 0,
                       "method %d", method);
    DeinterlaceSafe(&job);
}

Frame single(const Geometry& g, const Frame& cur, const Frame* ref, int field, int32_t method) {
    LibraryFrame c = to_library(g, cur);
    LibraryFrame r = ref ? to_library(g, *ref) : LibraryFrame{};
    run_job(g, c, ref ? &r : nullptr, field, method);
    return from_library(g, c);
}

std::array<Frame, 2> pair(const Geometry& g, const Frame& a, const Frame& b, int field,
                          int32_t method) {
    LibraryFrame x = to_library(g, a), y = to_library(g, b);
    run_job(g, x, &y, field, method);
    return {from_library(g, x), from_library(g, y)};
}

// compare works out the timestamp from input and half alone. Code that joins the results of
// several runs must therefore shift input to the number the frame had in the whole stream.
struct Expected {
    Frame frame;
    size_t input;  // the input frame it comes from
    int half;      // 0, or 1 for the second output of double rate
};

// The outputs of one run of frames with no discontinuity; `field_of(i)` is the first field of
// input frame i.
std::vector<Expected> expected_outputs(const Geometry& g, const std::vector<Frame>& frames,
                                       int32_t method, bool double_rate,
                                       const std::function<int(size_t)>& field_of) {
    // An empty list of frames gives an empty result, which expected_mixed relies on when it ends a
    // run that has no frames.
    std::vector<Expected> out;
    const size_t n = frames.size();
    if (is_pair(method)) {
        for (size_t i = 0; i < n; i += 2) {
            // With five frames the pairs start at 0, 2 and 4. At 4 there is no frame 5, so frame 4
            // becomes its own partner.
            const bool odd = i + 1 == n;
            const Frame& second = odd ? frames[i] : frames[i + 1];
            // The pair's first frame sets the field for both of its frames, even when the second
            // one would give another value.
            const int f = field_of(i);
            auto first = pair(g, frames[i], second, f, method);
            std::array<Frame, 2> other;
            // The other field needs a second call on the delivered frames. Reusing the first
            // result would feed already rebuilt lines back into the library.
            if (double_rate) other = pair(g, frames[i], second, 1 - f, method);
            // The order is by frame, then by half: (i, 0), (i, 1), (i + 1, 0), (i + 1, 1), which
            // keeps the timestamps rising although each library call yields one output of each
            // frame. For an odd last frame the copy's output is thrown away by leaving the loop
            // here.
            out.push_back({first[0], i, 0});
            if (double_rate) out.push_back({other[0], i, 1});
            if (odd) break;
            out.push_back({first[1], i + 1, 0});
            if (double_rate) out.push_back({other[1], i + 1, 1});
        }
        return out;
    }
    for (size_t i = 0; i < n; ++i) {
        const Frame* ref = nullptr;
        // References are frames as delivered, not rebuilt ones. With three frames the references
        // are 1, 0 and 1; a single frame is compared with itself.
        if (is_reference(method)) ref = n == 1 ? &frames[0] : i == 0 ? &frames[1] : &frames[i - 1];
        const int f = field_of(i);
        out.push_back({single(g, frames[i], ref, f, method), i, 0});
        if (double_rate) out.push_back({single(g, frames[i], ref, 1 - f, method), i, 1});
    }
    return out;
}

// --- buffers ----------------------------------------------------------------------------------

// Strides of pushed buffers: GStreamer's default, wider (multiples of 4, not the element's
// padded ones), not a multiple of 4 (the copy path for every method), and the default layout
// of interlaced caps with no video meta (4:2:0 chroma planes then start elsewhere).
enum class Layout { kDefault, kWide, kUnaligned, kNoMeta };
constexpr Layout kLayouts[] = {Layout::kDefault, Layout::kWide, Layout::kUnaligned,
                               Layout::kNoMeta};
const char* layout_name(Layout l) {
    return l == Layout::kDefault  ? "default"
           : l == Layout::kWide   ? "wide"
           : l == Layout::kNoMeta ? "no-meta"
                                  : "unaligned";
}

// Returns a new buffer that the caller owns, normally handed on by pushing it. index sets the
// timestamp only, so a frame can be given any place in the stream.
GstBuffer* make_buffer(const Geometry& g, const Frame& f, Layout layout, size_t index) {
    gsize offsets[GST_VIDEO_MAX_PLANES] = {};
    gint strides[GST_VIDEO_MAX_PLANES] = {};
    gsize size = 0;
    GstVideoInfo interlaced;
    gst_video_info_set_interlaced_format(&interlaced, g.format.format,
                                         GST_VIDEO_INTERLACE_MODE_INTERLEAVED,
                                         static_cast<guint>(g.width), static_cast<guint>(g.height));
    // The layout test sits in the loop condition, so of this loop and the next one exactly one
    // runs its body. Here offsets, strides and size are all taken from GStreamer's layout for
    // interleaved caps, as a reader without a video meta would assume them.
    for (int p = 0; p < g.planes() && layout == Layout::kNoMeta; ++p) {
        offsets[p] = GST_VIDEO_INFO_PLANE_OFFSET(&interlaced, p);
        strides[p] = GST_VIDEO_INFO_PLANE_STRIDE(&interlaced, p);
        size = GST_VIDEO_INFO_SIZE(&interlaced);
    }
    // Planes are laid end to end, each starting where the one before it ended. For a 64 byte row
    // the strides are 64 by default, 84 for kWide and 66 for kUnaligned; adding 20 keeps a
    // multiple of 4 and adding 2 breaks it.
    for (int p = 0; p < g.planes() && layout != Layout::kNoMeta; ++p) {
        int stride = GST_VIDEO_INFO_PLANE_STRIDE(&g.info, p);
        if (layout == Layout::kWide) stride += 20;
        if (layout == Layout::kUnaligned) stride += 2;
        offsets[p] = size;
        strides[p] = stride;
        size += static_cast<gsize>(stride * g.rows(p));
    }
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    std::memset(map.data, 0xA5, size);  // padding holds garbage, never zeros by luck
    // Rows are copied one by one, because the source is tight while the buffer's stride may be
    // wider. The bytes between rows keep the filler value, so an element that read them as picture
    // would give a different result.
    for (int p = 0; p < g.planes(); ++p)
        for (int r = 0; r < g.rows(p); ++r)
            std::memcpy(map.data + offsets[p] + static_cast<gsize>(r * strides[p]),
                        &f[p][static_cast<size_t>(r * g.bytes(p))],
                        static_cast<size_t>(g.bytes(p)));
    gst_buffer_unmap(buffer, &map);
    // The video meta is what tells a reader the real strides and offsets. The wide and unaligned
    // layouts differ from what the caps imply and could not be read correctly without it.
    if (layout != Layout::kNoMeta)
        gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, g.format.format,
                                       static_cast<guint>(g.width), static_cast<guint>(g.height),
                                       static_cast<guint>(g.planes()), offsets, strides);
    GST_BUFFER_PTS(buffer) = index * kFrameDuration;
    GST_BUFFER_DURATION(buffer) = kFrameDuration;
    return buffer;
}

// Mapping through GstVideoFrame follows the buffer's video meta when it has one and otherwise the
// progressive layout in g.info. When the map fails the planes stay empty, and first_difference
// then reports a size mismatch for plane 0.
Frame read_buffer(const Geometry& g, GstBuffer* buffer) {
    Frame f;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, const_cast<GstVideoInfo*>(&g.info), buffer, GST_MAP_READ))
        return f;
    for (int p = 0; p < g.planes(); ++p) {
        f[p].resize(static_cast<size_t>(g.bytes(p) * g.rows(p)));
        const auto* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
        for (int r = 0; r < g.rows(p); ++r)
            std::memcpy(&f[p][static_cast<size_t>(r * g.bytes(p))],
                        src + r * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p),
                        static_cast<size_t>(g.bytes(p)));
    }
    gst_video_frame_unmap(&frame);
    return f;
}

// The first differing byte of two frames, as "plane P row R column C", or "".
std::string first_difference(const Geometry& g, const Frame& a, const Frame& b) {
    for (int p = 0; p < g.planes(); ++p) {
        // Comparing sizes first keeps the index below within both planes. For a 64 byte row, index
        // 100 is reported as row 1 column 36; in an interleaved chroma plane the column counts
        // bytes, not samples.
        if (a[p].size() != b[p].size()) return "plane " + std::to_string(p) + " size";
        for (size_t i = 0; i < a[p].size(); ++i)
            if (a[p][i] != b[p][i])
                return "plane " + std::to_string(p) + " row " +
                       std::to_string(i / static_cast<size_t>(g.bytes(p))) + " column " +
                       std::to_string(i % static_cast<size_t>(g.bytes(p))) + ": " +
                       std::to_string(a[p][i]) + " != " + std::to_string(b[p][i]);
    }
    return "";
}

// Owns one GstHarness and tears it down on destruction, which is why copying is deleted. Buffers
// still queued at that point are released by the teardown.
struct Harness {
    GstHarness* h;
    Harness(const Geometry& g, const char* interlace, const char* order, int32_t method,
            const char* fields, const char* mode = "auto") {
        h = gst_harness_new("blockdeinterlace");
        // The properties are set before the caps, so that the element negotiates with them already
        // in place. A change made after construction is a change in mid-stream, which some tests
        // do on purpose.
        gst_util_set_object_arg(G_OBJECT(h->element), "fields", fields);
        gst_util_set_object_arg(G_OBJECT(h->element), "mode", mode);
        g_object_set(h->element, "method", method, nullptr);
        std::string caps = std::string("video/x-raw,format=") + g.format.name +
                           ",width=" + std::to_string(g.width) +
                           ",height=" + std::to_string(g.height) +
                           ",framerate=" + std::to_string(kFps) + "/1,interlace-mode=" + interlace;
        // A null order leaves the field out of the caps altogether, so the element has to take the
        // field order from elsewhere, such as the buffer flags.
        if (order != nullptr) caps += std::string(",field-order=") + order;
        gst_harness_set_src_caps_str(h, caps.c_str());
    }
    ~Harness() { gst_harness_teardown(h); }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Takes over the buffer, as gst_harness_push does, so a caller must not unref it afterwards.
    // The test fails if the element answers with anything but GST_FLOW_OK.
    void push(GstBuffer* b) { fail_unless_seeded(gst_harness_push(h, b) == GST_FLOW_OK, "push"); }
    void eos() { gst_harness_push_event(h, gst_event_new_eos()); }
    // Collects what has come out so far without waiting, so a frame still held in the element is
    // not in the list. The caller owns the buffers; compare releases the ones it is given.
    std::vector<GstBuffer*> pull_all() {
        std::vector<GstBuffer*> out;
        while (GstBuffer* b = gst_harness_try_pull(h)) out.push_back(b);
        return out;
    }
};

// Compares pulled buffers with the expected frames, with their timestamps.
void compare(const Geometry& g, const std::vector<GstBuffer*>& got,
             const std::vector<Expected>& want, bool double_rate, const std::string& what) {
    fail_unless_seeded(got.size() == want.size(), "%s: %zu outputs, expected %zu", what.c_str(),
                       got.size(), want.size());
    // The loop stops at the shorter list, so it stays in range even if the counts differ.
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
        const std::string diff = first_difference(g, read_buffer(g, got[i]), want[i].frame);
        fail_unless_seeded(diff.empty(), "%s: output %zu (input %zu, half %d): %s", what.c_str(), i,
                           want[i].input, want[i].half, diff.c_str());
        // The time comes from the input number, not from the position in the output list, so it
        // also holds when outputs are dropped or run backwards. At double rate, input 2 with half
        // 1 is expected at 80 + 20 = 100 ms and lasts 20 ms.
        GstClockTime pts = want[i].input * kFrameDuration;
        GstClockTime duration = kFrameDuration;
        if (double_rate) {
            duration = kFrameDuration / 2;
            pts += want[i].half ? duration : 0;
        }
        fail_unless_seeded(GST_BUFFER_PTS(got[i]) == pts && GST_BUFFER_DURATION(got[i]) == duration,
                           "%s: output %zu: pts %" GST_TIME_FORMAT " duration %" GST_TIME_FORMAT,
                           what.c_str(), i, GST_TIME_ARGS(GST_BUFFER_PTS(got[i])),
                           GST_TIME_ARGS(GST_BUFFER_DURATION(got[i])));
    }
    // Releases the buffers, so the caller must not use them after the comparison.
    for (GstBuffer* b : got) gst_buffer_unref(b);
}

std::string method_text(int32_t m) { return "method " + std::to_string(m); }

// --- cases ------------------------------------------------------------------------------------

// Every format, method, field order, rate, size and stride layout: outputs equal the library's.
GST_START_TEST(test_frames_equal_library) {
    struct Size {
        int width, height;
    };
    // In place; an odd width (strides short of the limits: the copy path); a 4:2:0 height that
    // is not a multiple of 4 (padded rows).
    constexpr Size kSizes[] = {{64, 48}, {41, 36}, {48, 30}};
    struct Rate {
        const char* fields;
        int forced;  // -1: the stream's first field; 0 top; 1 bottom
        bool double_rate;
    };
    constexpr Rate kRates[] = {
        {"first", -1, false}, {"all", -1, true}, {"top", 0, false}, {"bottom", 1, false}};
    int cases = 0;
    for (const FormatCase& format : kFormats)
        for (const Size& size : kSizes)
            for (int32_t method : kMethods)
                for (bool tff : {true, false})
                    for (const Rate& rate : kRates)
                        for (Layout layout : kLayouts) {
                            // Forced fields and stride layouts on the default field order only.
                            if (rate.forced >= 0 && !tff) continue;
                            const Geometry g(format, size.width, size.height);
                            std::mt19937 rng(seed + static_cast<uint32_t>(cases));
                            const auto frames = make_frames(g, 5, rng);
                            Harness h(g, "interleaved",
                                      tff ? "top-field-first" : "bottom-field-first", method,
                                      rate.fields);
                            for (size_t i = 0; i < frames.size(); ++i)
                                h.push(make_buffer(g, frames[i], layout, i));
                            h.eos();
                            const int first = rate.forced >= 0 ? rate.forced : tff ? 0 : 1;
                            const auto want = expected_outputs(g, frames, method, rate.double_rate,
                                                               [&](size_t) { return first; });
                            compare(g, h.pull_all(), want, rate.double_rate,
                                    std::string(format.name) + " " + std::to_string(size.width) +
                                        "x" + std::to_string(size.height) + " " +
                                        method_text(method) + (tff ? " tff" : " bff") +
                                        " fields=" + rate.fields + " " + layout_name(layout) +
                                        " case " + std::to_string(cases));
                            ++cases;
                        }
    std::printf("frames equal the library: %d cases\n", cases);
}
GST_END_TEST;

// Mixed caps: buffers flagged interlaced are deinterlaced in the field order of their TFF flag;
// with no field-order in interleaved caps, the TFF flag decides too.
GST_START_TEST(test_buffer_flags) {
    const Geometry g(kFormats[0], 64, 48);
    std::mt19937 rng(seed);
    const auto frames = make_frames(g, 4, rng);
    for (int32_t method : {DEINT_BOB, DEINT_BLOCK_FIELD_SAD_4TAP}) {
        Harness h(g, "interleaved", nullptr, method, "first");
        for (size_t i = 0; i < frames.size(); ++i) {
            GstBuffer* b = make_buffer(g, frames[i], Layout::kDefault, i);
            if (i % 2 == 0) GST_BUFFER_FLAG_SET(b, GST_VIDEO_BUFFER_FLAG_TFF);
            h.push(b);
        }
        h.eos();
        const auto want =
            expected_outputs(g, frames, method, false, [](size_t i) { return i % 2 == 0 ? 0 : 1; });
        compare(g, h.pull_all(), want, false, "TFF flags, " + method_text(method));
    }
    // Mixed: progressive buffers pass unchanged, interlaced ones are rebuilt (line averaging,
    // so that each frame stands alone).
    Harness h(g, "mixed", nullptr, DEINT_BOB, "first");
    std::vector<Expected> want;
    for (size_t i = 0; i < frames.size(); ++i) {
        GstBuffer* b = make_buffer(g, frames[i], Layout::kDefault, i);
        const bool interlaced = i != 1;
        if (interlaced)
            GST_BUFFER_FLAG_SET(b, static_cast<GstBufferFlags>(GST_VIDEO_BUFFER_FLAG_INTERLACED |
                                                               GST_VIDEO_BUFFER_FLAG_TFF));
        h.push(b);
        want.push_back(
            {interlaced ? single(g, frames[i], nullptr, 0, DEINT_BOB) : frames[i], i, 0});
    }
    compare(g, h.pull_all(), want, false, "mixed caps");
}
GST_END_TEST;

// Mode auto on progressive caps passes the very buffers through; mode interlaced rebuilds
// them; mode disabled passes interlaced caps through.
GST_START_TEST(test_modes) {
    const Geometry g(kFormats[0], 64, 48);
    std::mt19937 rng(seed);
    const auto frames = make_frames(g, 3, rng);
    {
        Harness h(g, "progressive", nullptr, DEINT_BLOCK_FIELD_SAD_4TAP, "all");
        std::vector<Expected> want;
        for (size_t i = 0; i < frames.size(); ++i) {
            GstBuffer* b = make_buffer(g, frames[i], Layout::kDefault, i);
            h.push(b);
            GstBuffer* out = gst_harness_pull(h.h);
            fail_unless_seeded(out == b,
                               "mode auto, progressive caps: buffer %zu is not passed through", i);
            gst_buffer_unref(out);
        }
        GstCaps* caps = gst_pad_get_current_caps(h.h->sinkpad);
        const gchar* mode =
            gst_structure_get_string(gst_caps_get_structure(caps, 0), "interlace-mode");
        gint n = 0, d = 0;
        gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &n, &d);
        fail_unless_seeded(mode && g_str_equal(mode, "progressive") && n == kFps && d == 1,
                           "mode auto, progressive caps: output caps %" GST_PTR_FORMAT,
                           static_cast<void*>(caps));
        gst_caps_unref(caps);
    }
    {
        Harness h(g, "progressive", nullptr, DEINT_BLOCK_FIELD_SAD_4TAP, "first", "interlaced");
        for (size_t i = 0; i < frames.size(); ++i)
            h.push(make_buffer(g, frames[i], Layout::kDefault, i));
        h.eos();
        const auto want = expected_outputs(g, frames, DEINT_BLOCK_FIELD_SAD_4TAP, false,
                                           [](size_t) { return 0; });
        compare(g, h.pull_all(), want, false, "mode interlaced on progressive caps");
    }
    {
        Harness h(g, "interleaved", "top-field-first", DEINT_BOB, "all", "disabled");
        std::vector<Expected> want;
        for (size_t i = 0; i < frames.size(); ++i) {
            h.push(make_buffer(g, frames[i], Layout::kDefault, i));
            want.push_back({frames[i], i, 0});
        }
        compare(g, h.pull_all(), want, false, "mode disabled");
    }
    {
        // Disabled while a pair waits: the held frame goes out (with a copy of itself) first.
        Harness h(g, "interleaved", "top-field-first", DEINT_GROUP_FRAME_SAD_4TAP, "first");
        h.push(make_buffer(g, frames[0], Layout::kDefault, 0));
        gst_util_set_object_arg(G_OBJECT(h.h->element), "mode", "disabled");
        h.push(make_buffer(g, frames[1], Layout::kDefault, 1));
        const std::vector<Frame> first(frames.begin(), frames.begin() + 1);
        auto want =
            expected_outputs(g, first, DEINT_GROUP_FRAME_SAD_4TAP, false, [](size_t) { return 0; });
        want.push_back({frames[1], 1, 0});
        compare(g, h.pull_all(), want, false, "mode disabled while a pair waits");
        GstCaps* caps = gst_pad_get_current_caps(h.h->sinkpad);
        const gchar* mode =
            gst_structure_get_string(gst_caps_get_structure(caps, 0), "interlace-mode");
        fail_unless_seeded(mode && g_str_equal(mode, "interleaved"),
                           "mode disabled: output caps %" GST_PTR_FORMAT, static_cast<void*>(caps));
        gst_caps_unref(caps);
    }
}
GST_END_TEST;

// Output caps: progressive, no field order, twice the rate with fields=all.
GST_START_TEST(test_caps) {
    const Geometry g(kFormats[0], 64, 48);
    for (const char* fields : {"first", "all"}) {
        Harness h(g, "interleaved", "bottom-field-first", DEINT_BOB, fields);
        std::mt19937 rng(seed);
        h.push(make_buffer(g, make_frames(g, 1, rng)[0], Layout::kDefault, 0));
        GstCaps* caps = gst_pad_get_current_caps(h.h->sinkpad);
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        gint n = 0, d = 0;
        gst_structure_get_fraction(s, "framerate", &n, &d);
        const gchar* mode = gst_structure_get_string(s, "interlace-mode");
        const int rate = g_str_equal(fields, "all") ? 2 * kFps : kFps;
        fail_unless_seeded(mode && g_str_equal(mode, "progressive") &&
                               !gst_structure_has_field(s, "field-order") && n == rate && d == 1,
                           "fields=%s: output caps %" GST_PTR_FORMAT, fields,
                           static_cast<void*>(caps));
        gst_caps_unref(caps);
    }
}
GST_END_TEST;

// What is held: one frame for 2002 to 2007 (latency one frame), none for line averaging; the
// held frame comes out with its partner or at EOS.
GST_START_TEST(test_held_frames_and_latency) {
    const Geometry g(kFormats[0], 64, 48);
    std::mt19937 rng(seed);
    const auto frames = make_frames(g, 3, rng);
    for (int32_t method : kMethods) {
        Harness h(g, "interleaved", "top-field-first", method, "first");
        gst_harness_set_upstream_latency(h.h, 0);
        h.push(make_buffer(g, frames[0], Layout::kDefault, 0));
        const guint held = is_pair(method) || is_reference(method) ? 1 : 0;
        fail_unless_seeded(gst_harness_buffers_in_queue(h.h) == 1 - held,
                           "%s: %u outputs after one frame", method_text(method).c_str(),
                           gst_harness_buffers_in_queue(h.h));
        const GstClockTime latency = gst_harness_query_latency(h.h);
        fail_unless_seeded(latency == held * kFrameDuration, "%s: latency %" GST_TIME_FORMAT,
                           method_text(method).c_str(), GST_TIME_ARGS(latency));
        h.push(make_buffer(g, frames[1], Layout::kDefault, 1));
        fail_unless_seeded(gst_harness_buffers_in_queue(h.h) == 2,
                           "%s: %u outputs after two frames", method_text(method).c_str(),
                           gst_harness_buffers_in_queue(h.h));
        h.push(make_buffer(g, frames[2], Layout::kDefault, 2));
        const guint after_three = is_pair(method) ? 2 : 3;
        fail_unless_seeded(gst_harness_buffers_in_queue(h.h) == after_three,
                           "%s: %u outputs after three", method_text(method).c_str(),
                           gst_harness_buffers_in_queue(h.h));
        h.eos();
        const auto want = expected_outputs(g, frames, method, false, [](size_t) { return 0; });
        compare(g, h.pull_all(), want, false, "held frames, " + method_text(method));
    }
}
GST_END_TEST;

// A flush drops the held frame; a DISCONT restarts the history (the held frame goes out first).
GST_START_TEST(test_flush_and_discont) {
    const Geometry g(kFormats[0], 64, 48);
    std::mt19937 rng(seed);
    const auto frames = make_frames(g, 6, rng);
    auto top = [](size_t) { return 0; };
    for (int32_t method : kMethods) {
        {
            Harness h(g, "interleaved", "top-field-first", method, "all");
            h.push(make_buffer(g, frames[0], Layout::kDefault, 0));
            auto before = h.pull_all();
            gst_harness_push_event(h.h, gst_event_new_flush_start());
            gst_harness_push_event(h.h, gst_event_new_flush_stop(TRUE));
            GstSegment segment;
            gst_segment_init(&segment, GST_FORMAT_TIME);
            gst_harness_push_event(h.h, gst_event_new_segment(&segment));
            for (size_t i = 1; i < 4; ++i) h.push(make_buffer(g, frames[i], Layout::kDefault, i));
            h.eos();
            const std::vector<Frame> rest(frames.begin() + 1, frames.begin() + 4);
            auto want = expected_outputs(g, rest, method, true, top);
            for (Expected& e : want) ++e.input;
            if (!is_pair(method) && !is_reference(method)) {
                // Nothing was held: frame 0's outputs came out before the flush.
                fail_unless_seeded(before.size() == 2, "%s: %zu outputs before the flush",
                                   method_text(method).c_str(), before.size());
            } else {
                fail_unless_seeded(before.empty(), "%s: output before the flush",
                                   method_text(method).c_str());
            }
            for (GstBuffer* b : before) gst_buffer_unref(b);
            compare(g, h.pull_all(), want, true, "flush, " + method_text(method));
        }
        {
            Harness h(g, "interleaved", "top-field-first", method, "first");
            for (size_t i = 0; i < frames.size(); ++i) {
                GstBuffer* b = make_buffer(g, frames[i], Layout::kDefault, i);
                if (i == 3) GST_BUFFER_FLAG_SET(b, GST_BUFFER_FLAG_DISCONT);
                h.push(b);
            }
            h.eos();
            const std::vector<Frame> a(frames.begin(), frames.begin() + 3);
            const std::vector<Frame> b(frames.begin() + 3, frames.end());
            auto want = expected_outputs(g, a, method, false, top);
            for (Expected e : expected_outputs(g, b, method, false, top)) {
                e.input += 3;
                want.push_back(e);
            }
            compare(g, h.pull_all(), want, false, "discont, " + method_text(method));
        }
    }
}
GST_END_TEST;

// What leaves the element's source pad, in order: "SEGMENT <start ms>" and "buf <pts ms>".
struct Order {
    std::vector<std::string> items;
    GMutex lock;
    Order() { g_mutex_init(&lock); }
    ~Order() { g_mutex_clear(&lock); }
    Order(const Order&) = delete;
    Order& operator=(const Order&) = delete;

    static GstPadProbeReturn record(GstPad*, GstPadProbeInfo* info, gpointer data) {
        auto* self = static_cast<Order*>(data);
        std::string item;
        if (GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info)) {
            if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
                item = "buf " + std::to_string(GST_BUFFER_PTS(b) / GST_MSECOND);
        }
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
            GstEvent* e = GST_PAD_PROBE_INFO_EVENT(info);
            if (GST_EVENT_TYPE(e) == GST_EVENT_SEGMENT) {
                const GstSegment* s = nullptr;
                gst_event_parse_segment(e, &s);
                item = "SEGMENT " + std::to_string(s->start / GST_MSECOND);
            }
        }
        if (!item.empty()) {
            g_mutex_lock(&self->lock);
            self->items.push_back(item);
            g_mutex_unlock(&self->lock);
        }
        return GST_PAD_PROBE_OK;
    }
    void watch(GstElement* element) {
        GstPad* src = gst_element_get_static_pad(element, "src");
        gst_pad_add_probe(src,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                       GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          record, this, nullptr);
        gst_object_unref(src);
    }
    std::string text() {
        g_mutex_lock(&lock);
        std::string t;
        for (const std::string& i : items) t += (t.empty() ? "" : ", ") + i;
        g_mutex_unlock(&lock);
        return t;
    }
};

// A new segment without a flush (a non-flushing seek) ends the stream before it: what is held
// goes out first, inside its own segment, and the first frame after it starts afresh, as
// after a DISCONT. Every method, at both rates.
GST_START_TEST(test_segment_without_flush) {
    const Geometry g(kFormats[0], 64, 48);
    std::mt19937 rng(seed);
    auto frames = make_frames(g, 6, rng);
    // Still after the seek: the new segment's first frame is static against its true reference
    // (the frame after it) and moving against the old segment's last.
    frames[4] = frames[3];
    auto top = [](size_t) { return 0; };
    for (int32_t method : kMethods)
        for (bool two : {false, true}) {
            Harness h(g, "interleaved", "top-field-first", method, two ? "all" : "first");
            Order order;
            order.watch(h.h->element);
            for (size_t i = 0; i < frames.size(); ++i) {
                if (i == 3) {
                    // A seek to frame 3 without a flush.
                    GstSegment segment;
                    gst_segment_init(&segment, GST_FORMAT_TIME);
                    segment.start = segment.time = 3 * kFrameDuration;
                    gst_harness_push_event(h.h, gst_event_new_segment(&segment));
                }
                h.push(make_buffer(g, frames[i], Layout::kDefault, i));
            }
            h.eos();
            const std::vector<Frame> a(frames.begin(), frames.begin() + 3);
            const std::vector<Frame> b(frames.begin() + 3, frames.end());
            auto want = expected_outputs(g, a, method, two, top);
            for (Expected e : expected_outputs(g, b, method, two, top)) {
                e.input += 3;
                want.push_back(e);
            }
            const std::string what =
                "segment without a flush, fields=" + std::string(two ? "all, " : "first, ") +
                method_text(method);
            compare(g, h.pull_all(), want, two, what);
            // Every output of the first segment leaves before the second segment (the first
            // went out with the caps, before the watch).
            std::string expected;
            for (const Expected& e : want) {
                if (e.input == 3 && e.half == 0) expected += ", SEGMENT 120";
                expected +=
                    std::string(expected.empty() ? "" : ", ") + "buf " +
                    std::to_string((e.input * kFrameDuration + (e.half ? kFrameDuration / 2 : 0)) /
                                   GST_MSECOND);
            }
            const std::string got = order.text();
            fail_unless_seeded(got == expected, "%s: %s, expected %s", what.c_str(), got.c_str(),
                               expected.c_str());
        }
}
GST_END_TEST;

// GStreamer's own plugins, loaded by file: the harness's registry holds this element alone.
void load_system_plugins(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const std::string file = std::string(DEINT_GST_SYSTEM_PLUGINS) + "/libgst" + name + ".so";
        GError* error = nullptr;
        GstPlugin* plugin = gst_plugin_load_file(file.c_str(), &error);
        fail_unless(plugin != nullptr, "%s: %s", file.c_str(), error ? error->message : "");
        if (plugin != nullptr) gst_object_unref(plugin);  // the registry keeps it
    }
}

// Runs a pipeline description to its end; the element named "d" is watched.
std::string run_pipeline(const std::string& description,
                         const std::function<void(GstElement*)>& feed) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    fail_unless(pipeline != nullptr, "%s: %s", description.c_str(),
                error ? error->message : "no pipeline");
    if (pipeline == nullptr) return "";
    fail_unless(error == nullptr, "%s: %s", description.c_str(), error ? error->message : "");
    GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline), "d");
    Order order;
    order.watch(element);
    gst_object_unref(element);
    fail_unless(gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE,
                "%s: PLAYING", description.c_str());
    feed(pipeline);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* m = gst_bus_timed_pop_filtered(
        bus, 20 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    fail_unless(m != nullptr && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS, "%s: no EOS",
                description.c_str());
    if (m != nullptr) gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return order.text();
}

// Pushes `count` frames from `first_ms` on into the appsrc named `name`, under `segment` (appsrc
// sends a new SEGMENT when a sample's segment changes), and ends its stream when `last`.
void feed_appsrc(GstElement* pipeline, const char* name, const Geometry& g,
                 const std::vector<Frame>& frames, const GstSegment& segment, GstClockTime first,
                 bool last) {
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), name);
    GstCaps* caps = gst_caps_from_string(
        "video/x-raw,format=I420,width=64,height=48,framerate=25/1,"
        "interlace-mode=interleaved,field-order=top-field-first");
    for (size_t i = 0; i < frames.size(); ++i) {
        GstBuffer* b = make_buffer(g, frames[i], Layout::kDefault, 0);
        GST_BUFFER_PTS(b) = first + i * kFrameDuration;
        GstSample* sample = gst_sample_new(b, caps, &segment, nullptr);
        gst_buffer_unref(b);
        GstFlowReturn ret = GST_FLOW_ERROR;
        g_signal_emit_by_name(src, "push-sample", sample, &ret);
        gst_sample_unref(sample);
        fail_unless(ret == GST_FLOW_OK, "push-sample: %s", gst_flow_get_name(ret));
    }
    if (last) {
        GstFlowReturn ret = GST_FLOW_ERROR;
        g_signal_emit_by_name(src, "end-of-stream", &ret);
    }
    gst_caps_unref(caps);
    gst_object_unref(src);
}

// Segments changing without a flush in real pipelines: an appsrc whose samples move to a
// segment from 10 s, and concat playing two streams one after the other. A pair's held frame
// goes out before the next segment, with its own timestamp, paired with a copy of itself.
GST_START_TEST(test_segment_changes_in_pipelines) {
    const Geometry g(kFormats[0], 64, 48);
    std::mt19937 rng(seed);
    const auto frames = make_frames(g, 3, rng);
    GstSegment from_zero, from_ten;
    gst_segment_init(&from_zero, GST_FORMAT_TIME);
    gst_segment_init(&from_ten, GST_FORMAT_TIME);
    from_ten.start = from_ten.time = 10 * GST_SECOND;
    load_system_plugins({"coreelements", "app"});
    for (const char* method : {"pair-4tap", "pair-bob", "field-sad-4tap", "bob"}) {
        const std::string element =
            std::string("blockdeinterlace name=d fields=first method=") + method;
        const std::string appsrc =
            run_pipeline("appsrc name=a format=time handle-segment-change=true ! " + element +
                             " ! fakesink sync=false",
                         [&](GstElement* p) {
                             feed_appsrc(p, "a", g, frames, from_zero, 0, false);
                             feed_appsrc(p, "a", g, frames, from_ten, 10 * GST_SECOND, true);
                         });
        const std::string want_appsrc =
            "SEGMENT 0, buf 0, buf 40, buf 80, SEGMENT 10000, buf 10000, buf 10040, buf 10080";
        fail_unless_seeded(appsrc == want_appsrc, "appsrc, %s: %s", method, appsrc.c_str());
        const std::string concat =
            run_pipeline("concat name=c ! " + element +
                             " ! fakesink sync=false appsrc name=a format=time ! c. appsrc name=b "
                             "format=time ! c.",
                         [&](GstElement* p) {
                             feed_appsrc(p, "a", g, frames, from_zero, 0, true);
                             feed_appsrc(p, "b", g, frames, from_zero, 0, true);
                         });
        const std::string want_concat =
            "SEGMENT 0, buf 0, buf 40, buf 80, SEGMENT 0, buf 0, buf 40, buf 80";
        fail_unless_seeded(concat == want_concat, "concat, %s: %s", method, concat.c_str());
    }
}
GST_END_TEST;

// What `element` (with `method`, when not negative) gives with `fields` for four bottom-first
// frames, downstream taking `downstream` caps (nullptr: anything): its outputs, kept in `kept`
// when given, and the negotiated frame rate.
struct RateRun {
    size_t outputs;
    int rate;
};
RateRun run_rate(const Geometry& g, const std::vector<Frame>& frames, const char* element,
                 int32_t method, const char* fields, const char* downstream,
                 std::vector<GstBuffer*>* kept) {
    GstHarness* h = gst_harness_new(element);
    gst_util_set_object_arg(G_OBJECT(h->element), "fields", fields);
    if (method >= 0) g_object_set(h->element, "method", method, nullptr);
    if (downstream != nullptr) gst_harness_set_sink_caps_str(h, downstream);
    gst_harness_set_src_caps_str(h,
                                 "video/x-raw,format=I420,width=64,height=48,framerate=25/1,"
                                 "interlace-mode=interleaved,field-order=bottom-field-first");
    for (size_t i = 0; i < frames.size(); ++i)
        fail_unless(
            gst_harness_push(h, make_buffer(g, frames[i], Layout::kDefault, i)) == GST_FLOW_OK,
            "%s: push", element);
    gst_harness_push_event(h, gst_event_new_eos());
    RateRun run = {0, 0};
    while (GstBuffer* b = gst_harness_try_pull(h)) {
        ++run.outputs;
        if (kept != nullptr)
            kept->push_back(b);
        else
            gst_buffer_unref(b);
    }
    GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
    gint n = 0, d = 1;
    if (caps != nullptr) {
        gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &n, &d);
        gst_caps_unref(caps);
    }
    run.rate = d > 0 ? n / d : 0;
    gst_harness_teardown(h);
    return run;
}

// `fields` means what GStreamer's deinterlace means by the same nicks, with the same values and
// default (all); `first`, which deinterlace lacks, keeps the field that comes first. With auto,
// both elements give every field when downstream takes twice the frame rate, else the top field
// of each frame (here of a bottom-first stream); the frames equal the library's.
GST_START_TEST(test_fields_like_deinterlace) {
    load_system_plugins({"deinterlace"});
    GstElement* ours = gst_element_factory_make("blockdeinterlace", nullptr);
    GstElement* peer = gst_element_factory_make("deinterlace", nullptr);
    fail_unless(ours != nullptr && peer != nullptr, "elements");
    if (ours == nullptr || peer == nullptr) return;
    GParamSpec* our_spec = g_object_class_find_property(G_OBJECT_GET_CLASS(ours), "fields");
    GParamSpec* peer_spec = g_object_class_find_property(G_OBJECT_GET_CLASS(peer), "fields");
    GEnumClass* our_values = G_PARAM_SPEC_ENUM(our_spec)->enum_class;
    GEnumClass* peer_values = G_PARAM_SPEC_ENUM(peer_spec)->enum_class;
    fail_unless(
        G_PARAM_SPEC_ENUM(our_spec)->default_value == G_PARAM_SPEC_ENUM(peer_spec)->default_value,
        "default fields %d, deinterlace's %d", G_PARAM_SPEC_ENUM(our_spec)->default_value,
        G_PARAM_SPEC_ENUM(peer_spec)->default_value);
    for (guint i = 0; i < peer_values->n_values; ++i) {
        const GEnumValue* theirs = &peer_values->values[i];
        const GEnumValue* mine = g_enum_get_value_by_nick(our_values, theirs->value_nick);
        fail_unless(mine != nullptr && mine->value == theirs->value,
                    "fields=%s: %d, deinterlace %d", theirs->value_nick, mine ? mine->value : -1,
                    theirs->value);
    }
    fail_unless(g_enum_get_value_by_nick(our_values, "first") != nullptr, "no fields=first");
    gst_object_unref(peer);
    gst_object_unref(ours);

    const Geometry g(kFormats[0], 64, 48);
    std::mt19937 rng(seed);
    const auto frames = make_frames(g, 4, rng);
    struct Case {
        const char* fields;
        const char* downstream;
        bool double_rate;
        int first;  // the field kept (first) in each frame
    };
    const char* single = "video/x-raw,framerate=25/1";
    const Case kCases[] = {{"auto", nullptr, true, 1},
                           {"auto", single, false, 0},
                           {"all", nullptr, true, 1},
                           {"top", nullptr, false, 0},
                           {"bottom", nullptr, false, 1}};
    for (const Case& c : kCases) {
        const std::string what =
            std::string("fields=") + c.fields + (c.downstream ? ", downstream 25/1" : "");
        const RateRun theirs =
            run_rate(g, frames, "deinterlace", -1, c.fields, c.downstream, nullptr);
        for (int32_t method : kMethods) {
            std::vector<GstBuffer*> got;
            const RateRun mine =
                run_rate(g, frames, "blockdeinterlace", method, c.fields, c.downstream, &got);
            const int rate = c.double_rate ? 2 * kFps : kFps;
            fail_unless_seeded(
                mine.rate == rate && theirs.rate == rate && mine.outputs == theirs.outputs,
                "%s, %s: %zu outputs at %d/s, deinterlace %zu at %d/s", what.c_str(),
                method_text(method).c_str(), mine.outputs, mine.rate, theirs.outputs, theirs.rate);
            compare(
                g, got,
                expected_outputs(g, frames, method, c.double_rate, [&](size_t) { return c.first; }),
                c.double_rate, what + ", " + method_text(method));
        }
    }
}
GST_END_TEST;

// Sets mode=disabled the first time the element asks downstream for caps: a property set from
// another thread in the middle of a caps query.
GstPadProbeReturn disable_during_query(GstPad*, GstPadProbeInfo* info, gpointer element) {
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) == GST_QUERY_CAPS) {
        gst_util_set_object_arg(G_OBJECT(element), "mode", "disabled");
        return GST_PAD_PROBE_REMOVE;
    }
    return GST_PAD_PROBE_OK;
}

// A caps query reads the properties once: a mode set while it runs neither leaves upstream
// without caps (the query's way out under one mode and its way back under the other) nor mixes
// the two.
GST_START_TEST(test_caps_query_one_reading) {
    const char* interlaced =
        "video/x-raw,format=I420,width=64,height=48,framerate=25/1,interlace-mode=interleaved,"
        "field-order=top-field-first";
    GstHarness* h = gst_harness_new("blockdeinterlace");
    GstPad* sink = gst_element_get_static_pad(h->element, "sink");
    GstPad* src = gst_element_get_static_pad(h->element, "src");
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, disable_during_query, h->element,
                      nullptr);
    GstCaps* filter = gst_caps_from_string(interlaced);
    GstCaps* caps = gst_pad_query_caps(sink, filter);
    gchar* text = gst_caps_to_string(caps);
    fail_unless(!gst_caps_is_empty(caps) && gst_caps_can_intersect(caps, filter),
                "caps query with the mode set meanwhile: %s", text);
    g_free(text);
    gst_caps_unref(caps);
    gst_caps_unref(filter);
    gst_object_unref(src);
    gst_object_unref(sink);
    gst_harness_teardown(h);
}
GST_END_TEST;

// The mode set from another thread right after PLAYING, three times 0.5 ms apart, while the
// pipeline negotiates: every run plays to its end.
GST_START_TEST(test_mode_races_start_up) {
    load_system_plugins({"coreelements", "videotestsrc", "interlace", "videoconvertscale"});
    constexpr int kRuns = 200;
    int failed = 0;
    std::string first_error;
    for (int run = 0; run < kRuns; ++run) {
        GstElement* pipeline = gst_parse_launch(
            "videotestsrc num-buffers=4 ! video/x-raw,format=I420,width=64,height=48 ! interlace "
            "! blockdeinterlace name=d ! videoconvert ! fakesink sync=false",
            nullptr);
        fail_unless(pipeline != nullptr, "no pipeline");
        if (pipeline == nullptr) return;
        GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline), "d");
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        g_usleep(static_cast<gulong>(run % 10) * 100);
        for (const char* mode : {"disabled", "auto", "disabled"}) {
            gst_util_set_object_arg(G_OBJECT(element), "mode", mode);
            g_usleep(500);
        }
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* m = gst_bus_timed_pop_filtered(
            bus, 20 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (m == nullptr || GST_MESSAGE_TYPE(m) != GST_MESSAGE_EOS) {
            ++failed;
            if (first_error.empty() && m != nullptr) {
                GError* error = nullptr;
                gst_message_parse_error(m, &error, nullptr);
                first_error = error ? error->message : "error";
                g_clear_error(&error);
            }
        }
        if (m != nullptr) gst_message_unref(m);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(element);
        gst_object_unref(pipeline);
    }
    fail_unless(failed == 0, "%d of %d runs failed: %s", failed, kRuns, first_error.c_str());
}
GST_END_TEST;

// A method set while frames flow: what is held goes out under the old method, then the new one
// starts afresh.
GST_START_TEST(test_method_change) {
    const Geometry g(kFormats[0], 64, 48);
    std::mt19937 rng(seed);
    const auto frames = make_frames(g, 6, rng);
    auto top = [](size_t) { return 0; };
    const int32_t changes[][2] = {{DEINT_BLOCK_FIELD_SAD_4TAP, DEINT_GROUP_FRAME_SAD_4TAP},
                                  {DEINT_GROUP_FRAME_SAD_BOB, DEINT_BOB},
                                  {DEINT_BOB, DEINT_BLOCK_FRAME_SAD_BOB}};
    for (const auto& change : changes) {
        Harness h(g, "interleaved", "top-field-first", change[0], "first");
        for (size_t i = 0; i < frames.size(); ++i) {
            if (i == 3) g_object_set(h.h->element, "method", change[1], nullptr);
            h.push(make_buffer(g, frames[i], Layout::kDefault, i));
        }
        h.eos();
        const std::vector<Frame> a(frames.begin(), frames.begin() + 3);
        const std::vector<Frame> b(frames.begin() + 3, frames.end());
        auto want = expected_outputs(g, a, change[0], false, top);
        for (Expected e : expected_outputs(g, b, change[1], false, top)) {
            e.input += 3;
            want.push_back(e);
        }
        compare(g, h.pull_all(), want, false,
                method_text(change[0]) + " then " + method_text(change[1]));
    }
}
GST_END_TEST;

// The outputs of a mixed stream, top field first, where `progressive[i]` marks the frames
// without the INTERLACED flag: those pass unchanged but are still the next frame's reference;
// a pair ends before one (the frames between them pair among themselves).
std::vector<Expected> expected_mixed(const Geometry& g, const std::vector<Frame>& frames,
                                     const std::vector<bool>& progressive, int32_t method,
                                     bool double_rate) {
    auto top = [](size_t) { return 0; };
    std::vector<Expected> want;
    // Without pairs a progressive frame does not disturb the history. All frames are computed as
    // if interlaced, references included, and the progressive ones then get their original bytes
    // back in the same places.
    if (!is_pair(method)) {
        want = expected_outputs(g, frames, method, double_rate, top);
        for (Expected& e : want)
            if (progressive[e.input]) e.frame = frames[e.input];
        return want;
    }
    std::vector<Frame> run;
    size_t run_start = 0;
    auto end_run = [&]() {
        // expected_outputs numbers the frames from the start of the run, so run_start turns them
        // back into stream positions. An empty run adds nothing, which covers a progressive frame
        // at the start or two in a row.
        for (Expected e : expected_outputs(g, run, method, double_rate, top)) {
            e.input += run_start;
            want.push_back(e);
        }
        run.clear();
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!progressive[i]) {
            if (run.empty()) run_start = i;
            run.push_back(frames[i]);
            continue;
        }
        // The waiting run must be closed before the progressive frame is added, so that the
        // outputs stay in stream order. At double rate the same frame goes out twice, once per
        // half.
        end_run();
        want.push_back({frames[i], i, 0});
        if (double_rate) want.push_back({frames[i], i, 1});
    }
    // Closes the run that is still open when the stream ends on an interlaced frame.
    end_run();
    return want;
}

// A progressive buffer gets neither flag, which in mixed caps marks it as one to pass on. The
// others are top field first, as expected_mixed assumes.
GstBuffer* make_mixed_buffer(const Geometry& g, const Frame& f, bool progressive, size_t index) {
    GstBuffer* b = make_buffer(g, f, Layout::kDefault, index);
    if (!progressive)
        GST_BUFFER_FLAG_SET(b, static_cast<GstBufferFlags>(GST_VIDEO_BUFFER_FLAG_INTERLACED |
                                                           GST_VIDEO_BUFFER_FLAG_TFF));
    return b;
}

// Mixed caps, every method: each frame is timed as the stream times it, rebuilt or passed; at
// fields=all its two outputs are (pts, d/2) and (pts + d/2, d/2).
GST_START_TEST(test_mixed_timestamps) {
    const Geometry g(kFormats[0], 64, 48);
    std::mt19937 rng(seed);
    const auto frames = make_frames(g, 6, rng);
    const std::vector<bool> progressive = {false, true, false, false, true, false};
    for (int32_t method : kMethods)
        for (bool two : {false, true}) {
            Harness h(g, "mixed", nullptr, method, two ? "all" : "first");
            for (size_t i = 0; i < frames.size(); ++i)
                h.push(make_mixed_buffer(g, frames[i], progressive[i], i));
            h.eos();
            compare(
                g, h.pull_all(), expected_mixed(g, frames, progressive, method, two), two,
                std::string("mixed, fields=") + (two ? "all, " : "first, ") + method_text(method));
        }
}
GST_END_TEST;

// Reverse playback (rate -1), every method, interleaved and mixed caps: frames arrive latest
// first, and at fields=all each frame's later field goes out first, so that every output is
// earlier than the one before it.
GST_START_TEST(test_reverse_playback) {
    const Geometry g(kFormats[0], 64, 48);
    std::mt19937 rng(seed);
    const auto frames = make_frames(g, 5, rng);
    const size_t n = frames.size();
    for (int32_t method : kMethods)
        for (bool mixed : {false, true}) {
            Harness h(g, mixed ? "mixed" : "interleaved", mixed ? nullptr : "top-field-first",
                      method, "all");
            // A negative rate plays from stop down to start, so stop must be set: five frames of
            // 40 ms end at 200 ms.
            GstSegment segment;
            gst_segment_init(&segment, GST_FORMAT_TIME);
            segment.rate = -1.0;
            segment.stop = n * kFrameDuration;
            gst_harness_push_event(h.h, gst_event_new_segment(&segment));
            std::vector<Frame> arrival;
            std::vector<bool> progressive;
            for (size_t k = 0; k < n; ++k) {
                // Frame 4 arrives first and frame 0 last, while the buffers keep the timestamps of
                // their place in the stream.
                const size_t i = n - 1 - k;
                arrival.push_back(frames[i]);
                progressive.push_back(mixed && k == 2);  // mid-stream: a pair ends before it
                h.push(make_mixed_buffer(g, frames[i], progressive.back(), i));
            }
            h.eos();
            // The rules are applied in order of arrival, so frame 4 is compared with frame 3, then
            // frame 3 with frame 4, and the pairs are (4, 3), (2, 1) and 0 with itself when none
            // is progressive.
            auto want = expected_mixed(g, arrival, progressive, method, true);
            // Each frame has two neighbouring entries at double rate, and swapping them puts half
            // 1 first. The times then fall steadily: 180, 160, 140 ms and so on. The step of 2
            // would not fit single rate output.
            for (size_t k = 0; k + 1 < want.size(); k += 2) std::swap(want[k], want[k + 1]);
            // Turns the place of arrival into the place in the stream, 0 into 4 and 4 into 0,
            // after which compare gets the right timestamps.
            for (Expected& e : want) e.input = n - 1 - e.input;
            compare(
                g, h.pull_all(), want, true,
                std::string("reverse playback, ") + (mixed ? "mixed, " : "") + method_text(method));
        }
}
GST_END_TEST;

// A frame that QoS drops gives no output but still is the next frame's reference or partner.
GST_START_TEST(test_qos_drop_keeps_history) {
    const Geometry g(kFormats[0], 64, 48);
    std::mt19937 rng(seed);
    const auto frames = make_frames(g, 5, rng);
    for (int32_t method : kMethods) {
        Harness h(g, "interleaved", "top-field-first", method, "first");
        std::vector<GstBuffer*> got;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (i == 2) {
                // Everything up to frame 2's time is late.
                gst_harness_push_upstream_event(
                    h.h, gst_event_new_qos(GST_QOS_TYPE_UNDERFLOW, 1.0, 0, 2 * kFrameDuration));
            }
            h.push(make_buffer(g, frames[i], Layout::kDefault, i));
        }
        h.eos();
        auto want = expected_outputs(g, frames, method, false, [](size_t) { return 0; });
        std::vector<Expected> kept;
        for (const Expected& e : want)
            if (e.input != 2) kept.push_back(e);
        compare(g, h.pull_all(), kept, false, "QoS drop, " + method_text(method));
    }
}
GST_END_TEST;

// The QoS message of a dropped frame counts the buffers the element pushed (two a frame at
// fields=all, none yet for a held frame) and the frames dropped.
GST_START_TEST(test_qos_message_counts_outputs) {
    const Geometry g(kFormats[0], 64, 48);
    std::mt19937 rng(seed);
    const auto frames = make_frames(g, 5, rng);
    for (int32_t method : kMethods)
        for (const char* fields : {"first", "all"}) {
            Harness h(g, "interleaved", "top-field-first", method, fields);
            GstBus* bus = gst_bus_new();
            gst_element_set_bus(h.h->element, bus);
            for (size_t i = 0; i < 4; ++i) h.push(make_buffer(g, frames[i], Layout::kDefault, i));
            const guint64 pushed = gst_harness_buffers_received(h.h);
            // Everything up to frame 4's time is late.
            gst_harness_push_upstream_event(
                h.h, gst_event_new_qos(GST_QOS_TYPE_UNDERFLOW, 1.0, 0, 4 * kFrameDuration));
            h.push(make_buffer(g, frames[4], Layout::kDefault, 4));
            GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_QOS);
            fail_unless_seeded(m != nullptr, "%s fields=%s: no QoS message",
                               method_text(method).c_str(), fields);
            if (m != nullptr) {
                GstFormat format = GST_FORMAT_UNDEFINED;
                guint64 processed = 0, dropped = 0;
                gst_message_parse_qos_stats(m, &format, &processed, &dropped);
                fail_unless_seeded(
                    format == GST_FORMAT_BUFFERS && processed == pushed && dropped == 1,
                    "%s fields=%s: QoS processed %" G_GUINT64_FORMAT " dropped %" G_GUINT64_FORMAT
                    ", %" G_GUINT64_FORMAT " pushed",
                    method_text(method).c_str(), fields, processed, dropped, pushed);
                gst_message_unref(m);
            }
            gst_element_set_bus(h.h->element, nullptr);
            gst_object_unref(bus);
        }
}
GST_END_TEST;

// The method an element starts with, as its property says.
int32_t default_method() {
    // Reads the default from the property description rather than the current value. The
    // description belongs to the class, so the number is copied out before the element is
    // released.
    GstElement* e = gst_element_factory_make("blockdeinterlace", nullptr);
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(e), "method");
    const int32_t method = G_PARAM_SPEC_ENUM(spec)->default_value;
    gst_object_unref(e);
    return method;
}

// Upstream asking for allocation gets a pool whose strides meet the library's limits (when
// downstream reads video metas), and frames from it come out equal to the library's.
GST_START_TEST(test_proposed_pool) {
    const Geometry g(kFormats[0], 88, 48);
    std::mt19937 rng(seed);
    const auto frames = make_frames(g, 3, rng);
    for (bool downstream_meta : {true, false}) {
        GstHarness* h = gst_harness_new("blockdeinterlace");
        gst_util_set_object_arg(G_OBJECT(h->element), "fields", "first");
        if (downstream_meta)
            gst_harness_add_propose_allocation_meta(h, GST_VIDEO_META_API_TYPE, nullptr);
        gst_harness_set_src_caps_str(h,
                                     "video/x-raw,format=I420,width=88,height=48,framerate=25/1,"
                                     "interlace-mode=interleaved,field-order=top-field-first");
        // Negotiation (and the element's own allocation query downstream) happen on a buffer.
        gst_harness_push(h, make_buffer(g, frames[0], Layout::kDefault, 0));
        GstCaps* caps = gst_pad_get_current_caps(h->srcpad);
        GstQuery* query = gst_query_new_allocation(caps, TRUE);
        gst_caps_unref(caps);
        fail_unless_seeded(gst_pad_peer_query(h->srcpad, query), "allocation query");
        const bool has_pool = gst_query_get_n_allocation_pools(query) > 0;
        fail_unless_seeded(has_pool == downstream_meta, "downstream meta %d: %u pools proposed",
                           downstream_meta, gst_query_get_n_allocation_pools(query));
        if (has_pool) {
            GstBufferPool* pool = nullptr;
            guint size = 0, min = 0, max = 0;
            gst_query_parse_nth_allocation_pool(query, 0, &pool, &size, &min, &max);
            GstStructure* config = gst_buffer_pool_get_config(pool);
            gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
            fail_unless_seeded(gst_buffer_pool_set_config(pool, config), "pool config");
            fail_unless_seeded(gst_buffer_pool_set_active(pool, TRUE), "pool activation");
            for (size_t i = 1; i < frames.size(); ++i) {
                GstBuffer* b = nullptr;
                fail_unless_seeded(gst_buffer_pool_acquire_buffer(pool, &b, nullptr) == GST_FLOW_OK,
                                   "acquire");
                GstVideoMeta* meta = gst_buffer_get_video_meta(b);
                fail_unless_seeded(meta != nullptr, "pool buffer without a video meta");
                if (meta == nullptr) continue;
                // Luma covers 16-sample blocks of the even width, chroma 16 bytes in groups of 8.
                fail_unless_seeded(
                    meta->stride[0] >= 96 && meta->stride[0] % 16 == 0 && meta->stride[1] >= 48 &&
                        meta->stride[1] % 16 == 0 && meta->stride[2] == meta->stride[1],
                    "pool strides %d %d %d", meta->stride[0], meta->stride[1], meta->stride[2]);
                GstVideoFrame vf;
                GstVideoInfo info = g.info;
                gst_video_frame_map(&vf, &info, b, GST_MAP_WRITE);
                for (int p = 0; p < 3; ++p)
                    for (int r = 0; r < g.rows(p); ++r)
                        std::memcpy(static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&vf, p)) +
                                        r * GST_VIDEO_FRAME_PLANE_STRIDE(&vf, p),
                                    &frames[i][p][static_cast<size_t>(r * g.bytes(p))],
                                    static_cast<size_t>(g.bytes(p)));
                gst_video_frame_unmap(&vf);
                GST_BUFFER_PTS(b) = i * kFrameDuration;
                GST_BUFFER_DURATION(b) = kFrameDuration;
                fail_unless_seeded(gst_harness_push(h, b) == GST_FLOW_OK, "push from the pool");
            }
            gst_harness_push_event(h, gst_event_new_eos());
            std::vector<GstBuffer*> got;
            while (GstBuffer* b = gst_harness_try_pull(h)) got.push_back(b);
            compare(g, got,
                    expected_outputs(g, frames, default_method(), false, [](size_t) { return 0; }),
                    false, "frames from the proposed pool");
            gst_buffer_pool_set_active(pool, FALSE);
            gst_object_unref(pool);
        }
        gst_query_unref(query);
        gst_harness_teardown(h);
    }
}
GST_END_TEST;

// The method property offers the host layer's methods (all but 2008, which leaves luma
// unchanged) under their short names and the library catalogue's display names, starts with the
// host layer's default, and takes the short names; this test's frame model covers each of them.
GST_START_TEST(test_methods_match_host_layer) {
    GstElement* e = gst_element_factory_make("blockdeinterlace", nullptr);
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(e), "method");
    GEnumClass* values = G_PARAM_SPEC_ENUM(spec)->enum_class;
    fail_unless_seeded(G_PARAM_SPEC_ENUM(spec)->default_value == DEINT_HOST_DEFAULT_METHOD,
                       "default method %d", G_PARAM_SPEC_ENUM(spec)->default_value);
    DeinterlaceMethodInfo catalogue[DEINT_CATALOGUE_SIZE] = {};
    int32_t catalogued = 0;
    InitDeinterlaceSafe(catalogue, &catalogued);
    guint offered = 0;
    for (int32_t i = 0; i < deint_host_method_count(); ++i) {
        const DeintHostMethod* method = deint_host_method_at(i);
        const GEnumValue* value = g_enum_get_value(values, method->id);
        if (method->id == DEINT_TRY) {
            fail_unless_seeded(value == nullptr, "method %d offered", method->id);
            continue;
        }
        fail_unless_seeded(value != nullptr, "method %d not offered", method->id);
        ++offered;
        std::string display = method->display_name != nullptr ? method->display_name : "";
        for (int32_t c = 0; c < catalogued; ++c)
            if (catalogue[c].id == method->id) display = catalogue[c].name;
        fail_unless_seeded(
            g_str_equal(value->value_nick, method->name) && display == value->value_name,
            "method %d: %s, %s", method->id, value->value_nick, value->value_name);
        fail_unless_seeded(
            std::find(std::begin(kMethods), std::end(kMethods), method->id) != std::end(kMethods),
            "method %d is not in this test's model", method->id);
        gst_util_set_object_arg(G_OBJECT(e), "method", method->name);
        gint set = -1;
        g_object_get(e, "method", &set, nullptr);
        fail_unless_seeded(set == method->id, "method=%s gives %d", method->name, set);
    }
    fail_unless_seeded(values->n_values == offered, "%u methods offered, %u in the host layer",
                       values->n_values, offered);
    gst_object_unref(e);
}
GST_END_TEST;

// The plugin says who made it and, with no web address, GStreamer's word for an unknown origin
// (gst-inspect-1.0 shows both).
GST_START_TEST(test_plugin_metadata) {
    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "blockdeinterlace");
    fail_unless(plugin != nullptr, "no plugin");
    if (plugin == nullptr) return;
    const gchar* origin = gst_plugin_get_origin(plugin);
    fail_unless(g_str_equal(origin, "Unknown package origin") || std::strstr(origin, "://"),
                "origin %s: neither an address nor unknown", origin);
    gst_object_unref(plugin);
    GstElementFactory* factory = gst_element_factory_find("blockdeinterlace");
    const gchar* author = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_AUTHOR);
    fail_unless(author != nullptr && std::strstr(author, "developers") != nullptr,
                "author %s: not who made it", author ? author : "(none)");
    gst_object_unref(factory);
}
GST_END_TEST;

// Downstream that takes no buffer and answers every push with the flow return it is given.
GstFlowReturn refuse_buffer(GstPad* pad, GstObject*, GstBuffer* buffer) {
    // A chain function owns the buffer it is given even when it returns an error, so it is
    // released here. The answer is read through the pad's chaindata, which the test points at the
    // current case.
    gst_buffer_unref(buffer);
    return *static_cast<const GstFlowReturn*>(pad->chaindata);
}

// The frame held at EOS or new caps goes out first; when downstream refuses it with a fatal
// flow return the event fails (EOS still goes on downstream), a flushing one does not.
GST_START_TEST(test_drain_flow_return) {
    const Geometry g(kFormats[0], 64, 48);
    std::mt19937 rng(seed);
    const auto frames = make_frames(g, 1, rng);
    struct Case {
        GstFlowReturn downstream;
        bool eos;  // else new caps
        bool accepted;
    };
    constexpr Case kCases[] = {{GST_FLOW_OK, true, true},
                               {GST_FLOW_FLUSHING, true, true},
                               {GST_FLOW_ERROR, true, false},
                               {GST_FLOW_OK, false, true},
                               {GST_FLOW_FLUSHING, false, true},
                               {GST_FLOW_ERROR, false, false},
                               {GST_FLOW_NOT_NEGOTIATED, false, false}};
    for (const Case& c : kCases) {
        Harness h(g, "interleaved", "top-field-first", DEINT_GROUP_FRAME_SAD_4TAP, "first");
        h.push(make_buffer(g, frames[0], Layout::kDefault, 0));
        fail_unless_seeded(gst_harness_buffers_in_queue(h.h) == 0,
                           "the pair's first frame is held");
        gst_pad_set_chain_function_full(h.h->sinkpad, refuse_buffer,
                                        const_cast<GstFlowReturn*>(&c.downstream), nullptr);
        GstEvent* event = nullptr;
        if (c.eos) {
            event = gst_event_new_eos();
        } else {
            GstCaps* caps = gst_caps_from_string(
                "video/x-raw,format=I420,width=64,height=48,framerate=25/1,"
                "interlace-mode=interleaved,field-order=bottom-field-first");
            event = gst_event_new_caps(caps);
            gst_caps_unref(caps);
        }
        // Sent to the element's pad itself: a sticky event pushed from a pad counts as handled
        // once stored.
        GstPad* sink = gst_element_get_static_pad(h.h->element, "sink");
        const bool accepted = gst_pad_send_event(sink, event);
        gst_object_unref(sink);
        const char* flow = gst_flow_get_name(c.downstream);
        fail_unless_seeded(accepted == c.accepted, "%s after %s: accepted %d",
                           c.eos ? "EOS" : "caps", flow, accepted);
        bool eos_downstream = false;
        while (GstEvent* e = gst_harness_try_pull_event(h.h)) {
            eos_downstream |= GST_EVENT_TYPE(e) == GST_EVENT_EOS;
            gst_event_unref(e);
        }
        fail_unless_seeded(eos_downstream == c.eos, "EOS downstream after %s", flow);
    }
}
GST_END_TEST;

Suite* blockdeinterlace_suite() {
    Suite* s = suite_create("blockdeinterlace");
    TCase* frames = tcase_create("frames");
    // Thousands of harness runs: no time limit, which valgrind would exceed.
    tcase_set_timeout(frames, 0);
    tcase_add_test(frames, test_frames_equal_library);
    suite_add_tcase(s, frames);

    TCase* timestamps = tcase_create("timestamps");
    tcase_add_test(timestamps, test_mixed_timestamps);
    tcase_add_test(timestamps, test_reverse_playback);
    suite_add_tcase(s, timestamps);

    TCase* rules = tcase_create("frame rules");
    tcase_add_test(rules, test_held_frames_and_latency);
    tcase_add_test(rules, test_flush_and_discont);
    tcase_add_test(rules, test_qos_drop_keeps_history);
    tcase_add_test(rules, test_qos_message_counts_outputs);
    tcase_add_test(rules, test_method_change);
    suite_add_tcase(s, rules);

    TCase* caps = tcase_create("caps and modes");
    tcase_add_test(caps, test_buffer_flags);
    tcase_add_test(caps, test_modes);
    tcase_add_test(caps, test_caps);
    tcase_add_test(caps, test_methods_match_host_layer);
    tcase_add_test(caps, test_plugin_metadata);
    tcase_add_test(caps, test_caps_query_one_reading);
    tcase_add_test(caps, test_fields_like_deinterlace);
    tcase_add_test(caps, test_mode_races_start_up);
    suite_add_tcase(s, caps);

    TCase* events = tcase_create("events");
    tcase_add_test(events, test_drain_flow_return);
    tcase_add_test(events, test_segment_without_flush);
    tcase_add_test(events, test_segment_changes_in_pipelines);
    suite_add_tcase(s, events);

    TCase* allocation = tcase_create("allocation");
    tcase_add_test(allocation, test_proposed_pool);
    suite_add_tcase(s, allocation);
    for (TCase* t : {timestamps, rules, caps, events, allocation}) tcase_set_timeout(t, 0);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before the seed is read because it takes GStreamer's own options out of argv, so
    // argv[1] is then the first argument left for this program.
    gst_check_init(&argc, &argv);
    // Text that is not a number gives a seed of 0. The seed is printed below, so a run can be
    // repeated even if it ends before a failure message appears.
    if (argc > 1) seed = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    std::printf("seed %u\n", seed);
    // The result is the number of failed checks, so the exit status is zero when the whole suite
    // passes.
    return gst_check_run_suite(blockdeinterlace_suite(), "blockdeinterlace", __FILE__);
}
