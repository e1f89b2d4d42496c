// SPDX-License-Identifier: BSD-2-Clause
// sequencer.h: turns the input frames into deinterlaced output frames: which field each frame
// keeps, which frame it is compared with or paired with, and single or double rate.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "deinterlace_host.h"

#include "cli.h"
#include "frame_buffer.h"
#include "methods.h"
#include "pipeline.h"
#include "y4m.h"

namespace tool {

enum class Rate { kFrame, kField };

struct SequencerSettings {
    int32_t method = kDefaultMethod;
    DeintHostKeep keep = DEINT_HOST_KEEP_AUTO;  // the host layer's choice of field
    Rate rate = Rate::kFrame;
    // The stream's field order; kUnknown keeps the top field, kMixed asks each frame.
    y4m::Interlace interlace = y4m::Interlace::kUnknown;
    // Whether every output frame comes with its input as delivered (OutputFrame::input): the
    // outputs are then rebuilt in copies. Otherwise a frame is rebuilt in its own buffer once
    // nothing else needs its samples, and only a pass-through frame comes with its input.
    bool keep_input = false;
    // 1: every step on the caller's thread. More: library calls on that many workers, output
    // frames handed on in order from one more thread, at most threads + 7 frames held.
    int threads = 1;
};

// The first field kept for a frame with this tag (its I parameter), or none: the frame passes
// through. DEINT_HOST_KEEP_AUTO follows the stream (It top, Ib bottom, Im the frame's tag, Ip
// passes, no tag top); DEINT_HOST_KEEP_PER_FRAME deinterlaces every frame, keeping the field of the
// frame's own tag (It top, Ib bottom) and, for an Ip or untagged frame, the stream's field order
// (Ib bottom, else top).
std::optional<Field> first_field_of(const SequencerSettings& settings, y4m::Interlace frame);

class Sequencer {
public:
    // Takes one output frame; a failure stops the sequencer and comes back from push or finish.
    using Emit = std::function<Outcome(const OutputFrame&)>;

    Sequencer(const SequencerSettings& settings, const y4m::Format& format, Emit emit);
    ~Sequencer();

    // A frame buffer to read the next input frame into; hand it to push(). Buffers are
    // allocated as frames arrive and reused after (std::bad_alloc when memory runs out); with
    // threads, this waits while the frames in flight are at their bound. Null once an emit
    // failed (status() says how).
    FramePtr acquire();
    // Takes a frame as read (padding filled in here). Emits every output frame that is ready
    // (with threads: hands them on, to be emitted in order as they are done).
    Outcome push(FramePtr frame);
    // Emits what is still held back (a first frame waiting for its reference, the odd last
    // frame of a pair method), and waits until every output frame is emitted. Call at the end
    // of the input, also after a read error.
    Outcome finish();
    // For a run cut short (SIGINT, SIGTERM) instead of finish(): waits until every output frame
    // handed on is emitted, and leaves out a frame still waiting for its reference or partner.
    // The run over the whole stream rebuilds that frame with one not read yet (frame 0 with frame
    // 1, the first of a pair with the second), so writing it now would not be a prefix of that
    // run. `left_out` is its input index (Frame::index), or none.
    Outcome stop(std::optional<int64_t>& left_out);
    // The first failure of an emit so far.
    Outcome status() { return executor_->status(); }

    // The first field kept for an input frame, or none: the frame passes through.
    std::optional<Field> first_field(const Frame& frame) const;

    double library_seconds() const;
    size_t library_frames() const;

private:
    // A frame's luma as delivered, for the next frame to compare with, and its chroma for a
    // method that reads that too (else null): ready once `copied` is done (copies, when the
    // frame itself is rewritten).
    struct Reference {
        std::shared_ptr<const Plane> luma;
        std::array<std::shared_ptr<const Plane>, 2> chroma;
        Task copied;
    };

    // A frame the host layer's sequencer may still name, with its luma as delivered.
    struct Held {
        FramePtr frame;
        Reference reference;
    };

    Reference keep_reference(const FramePtr& frame);
    // Carries out the host layer's steps in order; the first failure stops them.
    Outcome run_steps(const DeintHostStep* steps, int32_t count);
    // `frame` is rewritten only after `saved` is done (its own reference copy).
    Outcome run_single(const DeintHostStep& step, const FramePtr& current, const Task& saved,
                       const Reference& reference);
    Outcome run_pair(const DeintHostStep& step, const FramePtr& first, const FramePtr& second,
                     bool second_is_copy);
    Outcome pass(const DeintHostStep& step, const FramePtr& frame);
    void deinterlace(Frame& current, Frame* second, const Reference* reference, Field field);
    // A buffer for an output frame rebuilt in a copy (std::bad_alloc); null once an emit
    // failed, and the step returns that failure.
    FramePtr copy_buffer();

    SequencerSettings settings_;
    y4m::Format format_;
    FramePool pool_;
    std::unique_ptr<Executor> executor_;
    DeintHostSequencer rules_;      // which frames to rebuild with what
    std::map<int64_t, Held> held_;  // the frames it may still name, by number
    int64_t next_number_ = 0;
    mutable std::mutex library_mutex_;  // the library calls' time, summed over the workers
    double library_seconds_ = 0;
    size_t library_frames_ = 0;
};

}  // namespace tool
