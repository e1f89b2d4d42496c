// SPDX-License-Identifier: BSD-2-Clause
// frame_buffer.cpp: aligned, padded planes and the job record that points at them.
#include "frame_buffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace tool {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

int round_up(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

}  // namespace

void AlignedFree::operator()(uint8_t* p) const { std::free(p); }

Plane::Plane(int width, int height, int work_width, int work_height, int group, bool padded)
    : width_(width), height_(height), work_width_(work_width), work_height_(work_height) {
    // Block methods write whole 16-sample groups, line averaging whole 8-sample groups and at
    // least 16 samples. A width of whole groups is its own stride; any other row is padded to
    // whole 16-sample groups and one more group of slack, on the alignment.
    const bool whole_groups =
        !padded && width == work_width && width >= 16 && width % group == 0 && width % 4 == 0;
    stride_ =
        whole_groups ? width : round_up(round_up(std::max(work_width, 16), 16) + 16, kAlignment);
    const size_t bytes = static_cast<size_t>(stride_) * static_cast<size_t>(work_height);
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

void Plane::fill_padding() {
    for (int r = 0; r < height_ && stride_ > width_; ++r) {
        uint8_t* line = row(r);
        for (int c = width_; c < work_width_; ++c) line[c] = line[width_ - 1];
        std::memset(line + work_width_, 0, static_cast<size_t>(stride_ - work_width_));
    }
    // Rows below the picture continue each field: row r repeats row r - 2, so kept rows stay
    // kept rows and the last missing row is rebuilt from real samples.
    for (int r = height_; r < work_height_; ++r)
        std::memcpy(row(r), row(r >= 2 ? r - 2 : r - 1), static_cast<size_t>(stride_));
}

void Plane::copy_from(const Plane& other) {
    std::memcpy(data_, other.data_,
                static_cast<size_t>(stride_) * static_cast<size_t>(work_height_));
}

namespace {

// The library is given an even width, so 4:2:0 and 4:2:2 chroma get (width + 1) / 2
// columns; a 4:2:0 luma height a multiple of 4 gives chroma an even height too.
int work_width_of(const y4m::Format& format) { return format.width + (format.width & 1); }
int work_height_of(const y4m::Format& format) {
    return round_up(format.height, format.chroma == y4m::Chroma::k420 ? 4 : 2);
}

}  // namespace

Plane Frame::make_luma(const y4m::Format& format, bool padded) {
    return Plane(format.width, format.height, work_width_of(format), work_height_of(format), 16,
                 padded);
}

Frame::Frame(const y4m::Format& format, bool padded) : format_(format) {
    const int work_width = work_width_of(format);
    const int work_height = work_height_of(format);
    planes_[0] = make_luma(format, padded);
    for (int p = 1; p < format.plane_count(); ++p) {
        const y4m::PlaneSize size = format.plane(p);
        const bool half_width = format.chroma != y4m::Chroma::k444;
        const bool half_height = format.chroma == y4m::Chroma::k420;
        planes_[static_cast<size_t>(p)] =
            Plane(size.width, size.height, half_width ? work_width / 2 : work_width,
                  half_height ? work_height / 2 : work_height, 8, padded);
    }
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

bool is_pair_method(int32_t method) {
    return method == DEINT_GROUP_FRAME_SAD_4TAP || method == DEINT_GROUP_FRAME_SAD_BOB;
}

bool is_reference_method(int32_t method) {
    return method >= DEINT_BLOCK_FIELD_SAD_BOB && method <= DEINT_BLOCK_FRAME_SAD_4TAP;
}

DeinterlaceParams make_job(Frame& current, Frame* second, Field field, int32_t method) {
    DeinterlaceParams job{};
    const bool has_chroma = current.plane_count() == 3;
    job.curY = current.plane(0).data();
    job.curU = has_chroma ? current.plane(1).data() : nullptr;
    job.curV = has_chroma ? current.plane(2).data() : nullptr;
    if (second != nullptr) {
        job.refY = second->plane(0).data();
        // Only the pair methods touch the second frame's chroma.
        if (has_chroma && is_pair_method(method)) {
            job.refU = second->plane(1).data();
            job.refV = second->plane(2).data();
        }
    }
    job.lumaStride = current.plane(0).stride();
    job.chromaStride = has_chroma ? current.plane(1).stride() : 0;
    switch (current.format().chroma) {
        case y4m::Chroma::k420:
            job.chromaFormat = 0;
            break;
        case y4m::Chroma::k422:
            job.chromaFormat = 1;
            break;
        case y4m::Chroma::k444:
        case y4m::Chroma::kMono:
            job.chromaFormat = 2;
            break;
    }
    job.width = current.plane(0).work_width();
    job.height = current.plane(0).work_height();
    job.field = field == Field::kTop ? 0 : 1;
    job.method = method;
    return job;
}

}  // namespace tool
