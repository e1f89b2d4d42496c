// sequencer.h: turns the input frames into deinterlaced output frames: which field each frame
// keeps, which frame it is compared with or paired with, and single or double rate.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cli.h"
#include "frame_buffer.h"
#include "methods.h"
#include "y4m.h"

namespace tool {

enum class KeepChoice { kAuto, kTop, kBottom, kPerFrame };
enum class Rate { kFrame, kField };

struct SequencerSettings {
    int32_t method = kDefaultMethod;
    KeepChoice keep = KeepChoice::kAuto;
    Rate rate = Rate::kFrame;
    // The stream's field order; kUnknown keeps the top field, kMixed asks each frame.
    y4m::Interlace interlace = y4m::Interlace::kUnknown;
};

// The first field kept for a frame with this tag (its I parameter), or none: the frame passes
// through. kAuto follows the stream (It top, Ib bottom, Im the frame's tag, Ip passes, no tag
// top); kPerFrame deinterlaces every frame, keeping the field of the frame's own tag (It top, Ib
// bottom) and, for an Ip or untagged frame, the stream's field order (Ib bottom, else top).
std::optional<Field> first_field_of(const SequencerSettings& settings, y4m::Interlace frame);

// One output frame: the input frame as delivered, what became of it, and the field kept
// (none when it passed through unchanged).
struct OutputFrame {
    const Frame& input;
    const Frame& output;
    std::optional<Field> kept;
};

class Sequencer {
public:
    // Takes one output frame; a failure stops the sequencer and comes back from push or finish.
    using Emit = std::function<Outcome(const OutputFrame&)>;

    Sequencer(const SequencerSettings& settings, const y4m::Format& format, Emit emit);

    // A frame buffer to read the next input frame into; hand it back with push(). Buffers are
    // allocated as frames arrive and reused after (std::bad_alloc when memory runs out).
    std::unique_ptr<Frame> acquire();
    // Takes a frame as read (padding filled in here). Emits every output frame that is ready.
    Outcome push(std::unique_ptr<Frame> frame);
    // Emits what is still held back (a first frame waiting for its reference, the odd last
    // frame of a pair method). Call at the end of the input, also after a read error.
    Outcome finish();

    // The first field kept for an input frame, or none: the frame passes through.
    std::optional<Field> first_field(const Frame& frame) const;

    double library_seconds() const { return library_seconds_; }
    size_t library_frames() const { return library_frames_; }

private:
    Outcome run_single(const Frame& current, const Frame& reference);
    Outcome run_pair(const Frame& first, const Frame& second);
    Outcome pass(const Frame& frame);
    Outcome flush_pending_pair();
    void deinterlace(Frame& current, Frame* second, Field field);
    void release(std::unique_ptr<Frame> frame);
    // An output buffer, allocated on first use.
    Frame& work(std::unique_ptr<Frame>& slot);

    SequencerSettings settings_;
    y4m::Format format_;
    Emit emit_;
    std::unique_ptr<Frame> previous_;         // the last frame as delivered: the next reference
    std::unique_ptr<Frame> pending_;          // a first frame waiting for its reference or partner
    const Frame* pending_partner_ = nullptr;  // the copy that an odd last frame is paired with
    std::vector<std::unique_ptr<Frame>> free_;
    std::unique_ptr<Frame> work_a_, work_b_, work_c_, work_d_;
    double library_seconds_ = 0;
    size_t library_frames_ = 0;
};

}  // namespace tool
