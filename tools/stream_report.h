// SPDX-License-Identifier: BSD-2-Clause
// stream_report.h: what a stream run tells besides the video: the PSNR against the --psnr
// reference, the --stats rows and summary, the --snapshot pictures and the progress line.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "analysis.h"
#include "cli.h"
#include "options.h"
#include "sequencer.h"
#include "stats.h"
#include "stream_input.h"
#include "y4m.h"

namespace tool {

class Progress;

class StreamReport {
public:
    StreamReport(const Options& options, const StreamInput& input);
    StreamReport(const StreamReport&) = delete;
    StreamReport& operator=(const StreamReport&) = delete;
    ~StreamReport();

    Outcome open_reference();  // --psnr: its header, checked against the output's geometry
    Outcome open_stats();      // --stats
    void start_progress();     // a progress line on a terminal, unless -q
    void read_up_to(long long position);
    void end_progress();

    // Output frame `number` (from 1), just written: its --stats row, its comparison with the
    // reference, its pictures. With threads it runs on the writer thread, a frame at a time.
    Outcome add(size_t number, const OutputFrame& out);
    // After the last output frame, `written` of them: the --snapshot and reference checks, the
    // PSNR line (on standard output unless the video or the rows go there), the --stats file.
    Outcome finish(size_t written, bool video_to_stdout);

private:
    void compare_with_reference(size_t number, const Frame& output);
    Outcome take_snapshot(size_t number, const OutputFrame& out);

    const Options& options_;
    const StreamInput& input_;

    // --psnr reference: read frame by frame beside the output.
    File reference_file_;
    std::unique_ptr<y4m::FileSource> reference_source_;
    std::unique_ptr<y4m::Y4mReader> reference_reader_;
    std::unique_ptr<Frame> reference_frame_;    // allocated with the first output frame
    std::optional<Outcome> reference_failure_;  // reported after the output is written whole
    PsnrMeter psnr_;

    bool snapshot_done_ = false;
    std::unique_ptr<FrameStats> stats_;
    std::unique_ptr<Progress> progress_;
};

}  // namespace tool
