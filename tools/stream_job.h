// SPDX-License-Identifier: BSD-2-Clause
// stream_job.h: one run of the tool over a stream: open the input, read its header, set up the
// reference, the output and the sequencer, deinterlace frame by frame, finish and report.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "analysis.h"
#include "cli.h"
#include "options.h"
#include "segment.h"
#include "sequencer.h"
#include "stats.h"
#include "y4m.h"

namespace tool {

class Progress;

struct FileCloser {
    void operator()(std::FILE* f) const;  // leaves standard input and output open
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The steps of a stream run, in order. Each returns its failure, which ends the run; frames
// already written stay whole.
class StreamJob {
public:
    explicit StreamJob(const Options& options);
    StreamJob(const StreamJob&) = delete;
    StreamJob& operator=(const StreamJob&) = delete;
    ~StreamJob();

    // Every step below in order; the outcome of the first that fails, else of the whole run.
    Outcome run();

private:
    Outcome open_input();
    Outcome read_header();  // the y4m header, or the raw format from --size
    Outcome open_reference();
    Outcome plan_output_header();  // the output header, checked to read back
    Outcome seek_start();          // --start: skips the frames before the segment
    Outcome open_output();         // creates the output and writes its header
    Outcome open_stats();          // --stats
    Outcome process_frames();      // the frame loop, then the frames held back
    Outcome finish();              // snapshot and reference checks, close, the PSNR line
    Outcome count_frames();        // --count-frames: prints the number of input frames

    SequencerSettings sequencer_settings() const;

    // One input frame into a buffer of the sequencer's; *frame stays empty at the end.
    Outcome read_frame(FramePtr& frame);
    // A regular input now shorter than the bytes read of it fails (exit 4).
    Outcome check_not_cut_short();
    // The next FRAME line; `begun` stays false at the end of the input or on a failure.
    Outcome begin_frame(y4m::FrameHeader& frame_header, bool& begun);
    // Everything done with one output frame: written, compared, pictured. With threads it runs
    // on the pipeline's writer thread (one frame at a time), while the frame loop reads on.
    Outcome emit(const OutputFrame& out);
    Outcome write(const OutputFrame& out);
    void compare_with_reference(const Frame& output);
    Outcome take_snapshot(const OutputFrame& out);
    Outcome write_failure();  // cuts a regular output file back to its last whole frame
    Outcome interrupted();    // SIGINT or SIGTERM: the same cut, and exit 130 or 143

    const Options& options_;
    const bool raw_;

    // Input.
    std::string input_name_;
    File input_;
    long long input_size_ = -1;  // bytes of a regular file, else -1
    std::unique_ptr<y4m::FileSource> source_;
    std::unique_ptr<y4m::FrameReader> reader_;
    y4m::StreamHeader header_;
    std::unique_ptr<Segment> segment_;              // the input frames read and written
    std::optional<y4m::FrameHeader> begun_header_;  // of a frame begun by seek_start

    // --psnr reference: read frame by frame beside the output.
    File reference_file_;
    std::unique_ptr<y4m::FileSource> reference_source_;
    std::unique_ptr<y4m::Y4mReader> reference_reader_;
    std::unique_ptr<Frame> reference_frame_;    // allocated with the first output frame
    std::optional<Outcome> reference_failure_;  // reported after the output is written whole
    PsnrMeter psnr_;

    // Output.
    y4m::StreamHeader output_header_;
    bool to_stdout_ = false;
    std::string output_name_;
    File output_;
    bool output_regular_ = false;
    off_t output_whole_ = 0;  // bytes of the header and the frames written whole
    std::unique_ptr<y4m::FileSink> sink_;
    std::unique_ptr<y4m::FrameWriter> writer_;
    size_t written_ = 0;
    bool snapshot_done_ = false;
    std::unique_ptr<FrameStats> stats_;

    // A frame read but left out of a run cut short (its output needs the next frame).
    std::optional<int64_t> left_out_;

    std::unique_ptr<Progress> progress_;
    std::unique_ptr<Sequencer> sequencer_;
};

}  // namespace tool
