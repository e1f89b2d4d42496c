// SPDX-License-Identifier: BSD-2-Clause
// segment.h: a run over part of a stream (--start, --frames): which input frames are skipped
// unread, which are read and deinterlaced, and whose outputs are written, so that the run
// writes exactly what a run over the whole stream writes for those frames.
#pragma once

#include <cstdint>
#include <optional>

#include "cli.h"
#include "sequencer.h"
#include "y4m.h"

namespace tool {

// The frames a method needs around a segment of input frames [start, start + frames):
// - the methods that read a reference compare frame i with frame i - 1 (frame 0 with frame 1),
//   so frame start - 1 is read too, and frame 1 when the segment is frame 0 alone;
// - the pair methods deinterlace frames in pairs, so a start that is the second frame of a pair is
//   refused, and when the last frame of the segment is the first of a pair its partner is read.
//   In a mixed stream a frame that passes through takes no part in pairing, so the pairs are
//   followed from frame 0 by the frames' tags;
// - the other methods need no other frame.
// Outputs of frames outside the segment are computed (they are the references) but not written.
class Segment {
public:
    // frames: none for "to the end of the input".
    Segment(int64_t start, std::optional<int64_t> frames, const SequencerSettings& settings);

    enum class Use {
        kSkip,  // pass over its samples: no method needs it
        kRead,  // read it and hand it to the sequencer
        kStop,  // stop reading: nothing after it is needed
    };
    // What to do with the next input frame, given its header; frames come in order from 0.
    // A start that splits a pair fails with a usage error.
    Outcome next(const y4m::FrameHeader& header, Use& use);

    // Whether the outputs of input frame `index` are written.
    bool keeps(int64_t index) const { return index >= start_ && (!end_ || index < *end_); }

    // Whether next() answered kStop: the input was not read to its end.
    bool stopped() const { return stopped_; }

private:
    int64_t start_;
    std::optional<int64_t> end_;  // one past the last frame written
    SequencerSettings settings_;
    int64_t index_ = 0;       // of the next frame
    bool pair_open_ = false;  // the last frame seen waits for its partner (pair methods)
    bool stopped_ = false;
};

}  // namespace tool
