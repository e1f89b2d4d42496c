// SPDX-License-Identifier: BSD-2-Clause
// segment.cpp: the frames a segment of a stream reads, skips and writes.
#include "segment.h"

#include <string>

#include "frame_buffer.h"

namespace tool {

Segment::Segment(int64_t start, std::optional<int64_t> frames, const SequencerSettings& settings)
    : start_(start), settings_(settings) {
    if (frames) end_ = start + *frames;
}

Outcome Segment::next(const y4m::FrameHeader& header, Use& use) {
    const int64_t index = index_++;
    const int32_t method = settings_.method;
    // The pairing of the whole run, followed from frame 0: a frame that passes through closes
    // nothing and opens nothing; any other frame closes an open pair or opens one.
    const bool was_open = pair_open_;
    const bool passes = !first_field_of(settings_, header.interlace);
    if (is_pair_method(method)) pair_open_ = !passes && !was_open;

    if (index < start_) {
        // The reference of the first frame written.
        use = is_reference_method(method) && index == start_ - 1 ? Use::kRead : Use::kSkip;
        return {};
    }
    if (index == start_ && is_pair_method(method) && was_open && !passes)
        return failure(kExitUsage, "--start " + std::to_string(start_) + " splits a pair: method " +
                                       std::to_string(method) + " deinterlaces input frames " +
                                       std::to_string(start_ - 1) + " and " +
                                       std::to_string(start_) + " together; start at " +
                                       std::to_string(start_ - 1) + " or " +
                                       std::to_string(start_ + 1));
    if (keeps(index)) {
        use = Use::kRead;
        return {};
    }
    // Past the segment: the reference of a segment that is frame 0 alone, or the partner of
    // the last frame written.
    const bool needed = (is_reference_method(method) && start_ == 0 && index == 1) ||
                        (is_pair_method(method) && was_open && index == *end_);
    use = needed ? Use::kRead : Use::kStop;
    stopped_ = !needed;
    return {};
}

}  // namespace tool
