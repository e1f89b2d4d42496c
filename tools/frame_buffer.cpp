// SPDX-License-Identifier: BSD-2-Clause
// frame_buffer.cpp: aligned, padded planes and the job record that points at them.
#include "frame_buffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace tool {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

void AlignedFree::operator()(uint8_t* p) const { std::free(p); }

Plane::Plane(const DeintHostPlane& geometry, bool padded) : geometry_(geometry) {
    // A width that is its own extent is its own stride; any other row is padded to whole
    // 16-sample groups and one more group of slack, on the alignment.
    const bool whole_groups =
        !padded && geometry.width == geometry.work_width && geometry.width == geometry.extent;
    stride_ = whole_groups ? geometry.width : deint_host_padded_stride(&geometry);
    const size_t bytes = static_cast<size_t>(stride_) * static_cast<size_t>(geometry.work_height);
    if (bytes >= kHugePage / 2) {
        // A large plane comes as fresh pages that take memory only once samples are written,
        // so a frame that never arrives costs nothing; in huge pages where the system offers
        // them, so that its first use takes a few page faults, not hundreds. Not zeroed: every
        // byte the tool reads is written first (the samples, then fill_padding).
        void* memory = nullptr;
        const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (posix_memalign(&memory, kHugePage, size) != 0) throw std::bad_alloc();
        madvise(memory, size, MADV_HUGEPAGE);
        memory_.reset(static_cast<uint8_t*>(memory));
        data_ = memory_.get();
        return;
    }
    auto* memory = static_cast<uint8_t*>(std::calloc(bytes + kAlignment, 1));
    if (memory == nullptr) throw std::bad_alloc();
    memory_.reset(memory);
    data_ = memory + (kAlignment - reinterpret_cast<uintptr_t>(memory) % kAlignment) % kAlignment;
}

void Plane::fill_padding() { deint_host_fill_padding(data_, stride_, &geometry_, stride_); }

void Plane::copy_from(const Plane& other) {
    std::memcpy(data_, other.data_,
                static_cast<size_t>(stride_) * static_cast<size_t>(geometry_.work_height));
}

DeintHostGeometry geometry_of(const y4m::Format& format) {
    DeintHostChroma chroma = DEINT_HOST_CHROMA_GREY;
    switch (format.chroma) {
        case y4m::Chroma::k420:
            chroma = DEINT_HOST_CHROMA_420;
            break;
        case y4m::Chroma::k422:
            chroma = DEINT_HOST_CHROMA_422;
            break;
        case y4m::Chroma::k444:
            chroma = DEINT_HOST_CHROMA_444;
            break;
        case y4m::Chroma::kMono:
            break;
    }
    DeintHostGeometry geometry{};
    // The stream reader takes no size that the host layer refuses.
    if (deint_host_geometry(chroma, format.width, format.height, &geometry) != 0)
        throw std::invalid_argument("frame size outside the host layer's range");
    return geometry;
}

Plane Frame::make_plane(const y4m::Format& format, int p, bool padded) {
    return Plane(geometry_of(format).planes[p], padded);
}

Frame::Frame(const y4m::Format& format, bool padded) : format_(format) {
    const DeintHostGeometry geometry = geometry_of(format);
    for (int p = 0; p < format.plane_count(); ++p)
        planes_[static_cast<size_t>(p)] = Plane(geometry.planes[p], padded);
}

std::array<y4m::PlaneRef, 3> Frame::refs() {
    std::array<y4m::PlaneRef, 3> out{};
    for (int p = 0; p < plane_count(); ++p)
        out[static_cast<size_t>(p)] = {plane(p).data(), plane(p).stride()};
    return out;
}

std::array<y4m::ConstPlaneRef, 3> Frame::const_refs() const {
    std::array<y4m::ConstPlaneRef, 3> out{};
    for (int p = 0; p < plane_count(); ++p)
        out[static_cast<size_t>(p)] = {plane(p).data(), plane(p).stride()};
    return out;
}

void Frame::fill_padding() {
    for (int p = 0; p < plane_count(); ++p) plane(p).fill_padding();
}

void Frame::copy_from(const Frame& other) {
    for (int p = 0; p < plane_count(); ++p) plane(p).copy_from(other.plane(p));
    header = other.header;
    index = other.index;
}

bool is_pair_method(int32_t method) { return deint_host_role(method) == DEINT_HOST_ROLE_PAIR; }

bool is_reference_method(int32_t method) {
    return deint_host_role(method) == DEINT_HOST_ROLE_REFERENCE;
}

DeintHostFrame host_frame(Frame& frame) {
    DeintHostFrame out{};
    for (int p = 0; p < frame.plane_count(); ++p) {
        out.data[p] = frame.plane(p).data();
        out.stride[p] = frame.plane(p).stride();
    }
    return out;
}

DeinterlaceParams job_for(Frame& current, const DeintHostFrame* second, Field field,
                          int32_t method) {
    // The tool's frames are planar, so the host layer needs no scratch; the frames and planes of
    // one stream share one layout, so the strides agree.
    const DeintHostGeometry geometry = geometry_of(current.format());
    const DeintHostFrame cur = host_frame(current);
    DeinterlaceParams job{};
    if (deint_host_job(&geometry, method,
                       field == Field::kTop ? DEINT_HOST_FIELD_TOP : DEINT_HOST_FIELD_BOTTOM, &cur,
                       second, nullptr, &job) != 0)
        throw std::logic_error("frames outside the host layer's job rules");
    return job;
}

DeinterlaceParams make_job(Frame& current, Frame* second, Field field, int32_t method) {
    if (second == nullptr) return job_for(current, nullptr, field, method);
    const DeintHostFrame other = host_frame(*second);
    return job_for(current, &other, field, method);
}

}  // namespace tool
