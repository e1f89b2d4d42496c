// SPDX-License-Identifier: BSD-2-Clause
// frame_buffer.h: frames in aligned, padded planes that meet the library's limits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "deinterlace.h"
#include "deinterlace_host.h"
#include "y4m.h"

namespace tool {

// Rows start on this boundary: the kernels need 4, wide loads like 16, cache lines are 64.
inline constexpr int kAlignment = 64;

// Which field a frame keeps, or none: progressive frames pass through.
enum class Field { kTop, kBottom };

struct AlignedFree {
    void operator()(uint8_t* p) const;
};

// One plane, shaped by the host layer's geometry: the stream's samples fill width x height,
// the library is given work_width x work_height over a stride that covers the widest row any
// method writes (the plane's extent). A width that is its own extent needs no padding, and
// its rows follow one another (stride == width), so the plane is read and written as one range.
class Plane {
public:
    Plane() = default;
    // `padded`: rows padded even when they are whole groups (to compare the two layouts).
    explicit Plane(const DeintHostPlane& geometry, bool padded = false);

    uint8_t* row(int r) { return data_ + static_cast<ptrdiff_t>(r) * stride_; }
    const uint8_t* row(int r) const { return data_ + static_cast<ptrdiff_t>(r) * stride_; }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    int32_t stride() const { return stride_; }
    int width() const { return geometry_.width; }
    int height() const { return geometry_.height; }
    int work_width() const { return geometry_.work_width; }
    int work_height() const { return geometry_.work_height; }
    bool packed() const { return stride_ == geometry_.width; }

    // The host layer's padding over whole rows: call after each read.
    void fill_padding();
    void copy_from(const Plane& other);

private:
    std::unique_ptr<uint8_t[], AlignedFree> memory_;
    uint8_t* data_ = nullptr;  // memory_ rounded up to kAlignment
    DeintHostPlane geometry_{};
    int32_t stride_ = 0;
};

class Frame {
public:
    // `padded`: every plane in padded rows, packed or not (to compare the two layouts).
    explicit Frame(const y4m::Format& format, bool padded = false);
    // A plane shaped as plane `p` of a frame of this format (0: luma).
    static Plane make_plane(const y4m::Format& format, int p, bool padded = false);

    const y4m::Format& format() const { return format_; }
    int plane_count() const { return format_.plane_count(); }
    Plane& plane(int p) { return planes_[static_cast<size_t>(p)]; }
    const Plane& plane(int p) const { return planes_[static_cast<size_t>(p)]; }

    y4m::FrameHeader header;
    int64_t index = 0;  // the input frame's number in the stream, from 0

    std::array<y4m::PlaneRef, 3> refs();
    std::array<y4m::ConstPlaneRef, 3> const_refs() const;
    void fill_padding();
    void copy_from(const Frame& other);  // same format; the header and index too

private:
    y4m::Format format_;
    std::array<Plane, 3> planes_;
};

// A frame's planes as the host layer takes them.
DeintHostFrame host_frame(Frame& frame);

// The job record for deinterlacing `current` in place keeping `field`, from the host layer:
// `second` is the reference or the partner (null for none), of which the job is given the
// planes the method's row names.
DeinterlaceParams job_for(Frame& current, const DeintHostFrame* second, Field field,
                          int32_t method);
DeinterlaceParams make_job(Frame& current, Frame* second, Field field, int32_t method);

// The host layer's geometry of a frame of this format.
DeintHostGeometry geometry_of(const y4m::Format& format);

bool is_pair_method(int32_t method);
bool is_reference_method(int32_t method);

}  // namespace tool
