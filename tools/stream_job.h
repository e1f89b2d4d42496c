// SPDX-License-Identifier: BSD-2-Clause
// stream_job.h: one run of the tool over a stream: the input, the output and the reports set up
// in order, then the frame loop between them, and the end of the run or its interruption.
#pragma once

#include <memory>
#include <optional>

#include "cli.h"
#include "options.h"
#include "sequencer.h"
#include "stream_input.h"
#include "stream_output.h"
#include "stream_report.h"

namespace tool {

// The steps of a stream run, in order. Each returns its failure, which ends the run; frames
// already written stay whole.
class StreamJob {
public:
    explicit StreamJob(const Options& options);
    StreamJob(const StreamJob&) = delete;
    StreamJob& operator=(const StreamJob&) = delete;
    ~StreamJob();

    // Every step in order; the outcome of the first that fails, else of the whole run.
    Outcome run();

private:
    Outcome process_frames();  // the frame loop, then the frames held back
    Outcome finish();          // the output flushed, the reports' checks, the output closed
    // Everything done with one output frame: written and reported. With threads it runs on the
    // pipeline's writer thread (one frame at a time), while the frame loop reads on.
    Outcome emit(const OutputFrame& out);
    Outcome interrupted();  // SIGINT or SIGTERM: the output cut back, exit 130 or 143

    SequencerSettings sequencer_settings() const;

    const Options& options_;
    StreamInput input_;
    StreamOutput output_;
    StreamReport report_;
    // A frame read but left out of a run cut short (its output needs the next frame).
    std::optional<int64_t> left_out_;
    std::unique_ptr<Sequencer> sequencer_;
};

}  // namespace tool
