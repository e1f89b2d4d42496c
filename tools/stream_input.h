// SPDX-License-Identifier: BSD-2-Clause
// stream_input.h: the input side of a stream run: the file, its header (or the format of
// --size), the frames passed over before --start, and each frame read into a sequencer buffer.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli.h"
#include "options.h"
#include "segment.h"
#include "sequencer.h"
#include "y4m.h"

namespace tool {

struct FileCloser {
    void operator()(std::FILE* f) const;  // leaves standard input and output open
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// "720x576 4:2:0".
std::string describe(const y4m::Format& format);
// The failure of a read that stopped short: a read error is exit 3, bad data exit 4.
Outcome read_failure(const std::string& name, const y4m::FileSource& source,
                     const std::string& error);

class StreamInput {
public:
    explicit StreamInput(const Options& options);

    Outcome open();
    Outcome read_header();  // the y4m header, or the raw format from --size
    // --start: passes over the frames before the segment (a frame begun stays for read_frame).
    Outcome seek_start(const SequencerSettings& settings);
    // One input frame into a buffer of the sequencer's; `frame` stays empty at the end.
    Outcome read_frame(Sequencer& sequencer, FramePtr& frame);
    // --count-frames: prints the number of input frames.
    Outcome count_frames();

    bool raw() const { return raw_; }
    const std::string& name() const { return name_; }  // "standard input" for '-'
    const y4m::StreamHeader& header() const { return header_; }
    long long size() const { return size_; }  // bytes of a regular file, else -1
    long long position() const { return source_->position(); }
    size_t frames_read() const { return reader_->frames_read(); }
    const Segment& segment() const { return *segment_; }

private:
    // The next FRAME line; `begun` stays false at the end of the input or on a failure.
    Outcome begin_frame(y4m::FrameHeader& frame_header, bool& begun);
    // A regular input now shorter than the bytes read of it fails (exit 4).
    Outcome check_not_cut_short();

    const Options& options_;
    const bool raw_;
    std::string name_;
    File file_;
    long long size_ = -1;
    std::unique_ptr<y4m::FileSource> source_;
    std::unique_ptr<y4m::FrameReader> reader_;
    y4m::StreamHeader header_;
    std::unique_ptr<Segment> segment_;              // the input frames read and written
    std::optional<y4m::FrameHeader> begun_header_;  // of a frame begun by seek_start
};

}  // namespace tool
