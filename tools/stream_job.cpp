// SPDX-License-Identifier: BSD-2-Clause
// stream_job.cpp: the order of a stream run's steps, the frame loop and what is done with each
// output frame; a run cut short by a signal.
#include "stream_job.h"

#include <csignal>
#include <functional>
#include <span>
#include <string>

#include "pipeline.h"
#include "signals.h"

namespace tool {

StreamJob::StreamJob(const Options& options)
    : options_(options), input_(options), output_(options, input_), report_(options, input_) {}

// The sequencer first: its threads stop before the output and the reports they use.
StreamJob::~StreamJob() { sequencer_.reset(); }

Outcome StreamJob::run() {
    using Step = std::function<Outcome()>;
    const Step steps[] = {
        [this] { return input_.open(); },
        [this] { return input_.read_header(); },
        [this] { return report_.open_reference(); },
        [this] { return output_.plan_header(); },
        [this] { return input_.seek_start(sequencer_settings()); },
        [this] { return output_.open(); },
        [this] { return report_.open_stats(); },
        [this] { return process_frames(); },
        [this] { return finish(); },
    };
    const Step count_steps[] = {
        [this] { return input_.open(); },
        [this] { return input_.read_header(); },
        [this] { return input_.count_frames(); },
    };
    for (const Step& step :
         options_.count_frames ? std::span<const Step>(count_steps) : std::span<const Step>(steps))
        if (Outcome outcome = step(); !outcome.ok())
            // A step that SIGINT or SIGTERM cut short (a read it interrupted) fails for that.
            return stop_signal() != 0 ? interrupted() : outcome;
    return {};
}

Outcome StreamJob::interrupted() {
    const int signal_number = stop_signal();
    std::string message =
        std::string("interrupted by ") + (signal_number == SIGINT ? "SIGINT" : "SIGTERM");
    std::string kept = output_.cut_to_whole();
    // One frame fewer than read: its output needs the frame after it, which the run did not read.
    if (left_out_)
        kept +=
            (kept.empty() ? "" : "; ") + std::string("input frame ") + std::to_string(*left_out_) +
            ", read, is left out: the whole run rebuilds it with frame " +
            std::to_string(*left_out_ + 1) + "; resume with --start " + std::to_string(*left_out_);
    if (!kept.empty()) message += " (" + kept + ")";
    return failure(signal_number == SIGINT ? kExitInterrupted : kExitTerminated, message);
}

SequencerSettings StreamJob::sequencer_settings() const {
    SequencerSettings settings;
    settings.method = options_.method;
    settings.keep = options_.keep;
    settings.rate = options_.rate;
    settings.interlace = input_.raw() ? y4m::Interlace::kUnknown : input_.header().interlace;
    // The pictures of --snapshot show the input beside the output, and --stats compares them.
    settings.keep_input = options_.snapshot > 0 || !options_.stats.empty();
    settings.threads = options_.threads > 0 ? options_.threads : available_threads();
    return settings;
}

Outcome StreamJob::process_frames() {
    // With threads, emit() runs on the pipeline's writer thread, one output frame at a time.
    report_.start_progress();
    sequencer_ = std::make_unique<Sequencer>(sequencer_settings(), input_.header().format,
                                             [this](const OutputFrame& out) { return emit(out); });

    // The frame loop: read a frame, hand it to the sequencer, which emits what is ready.
    // SIGINT or SIGTERM stops the reading at a whole frame; the frames read are written.
    Outcome input;
    while (stop_signal() == 0) {
        FramePtr frame;
        input = input_.read_frame(*sequencer_, frame);
        if (!input.ok() || !frame) break;
        report_.read_up_to(input_.position());
        if (Outcome outcome = sequencer_->push(std::move(frame)); !outcome.ok()) return outcome;
    }
    // Frames held back for a reference or a partner are written before an input fault is told;
    // a run cut short leaves them out, so that what it wrote is what the whole run begins with.
    Outcome finished;
    if (stop_signal() != 0) {
        std::optional<int64_t> left_out;
        finished = sequencer_->stop(left_out);
        if (left_out && input_.segment().keeps(*left_out)) left_out_ = left_out;
    } else {
        finished = sequencer_->finish();
    }
    report_.end_progress();
    if (stop_signal() != 0) return interrupted();
    if (!finished.ok()) return finished;
    if (!input.ok()) return input;
    if (input_.frames_read() == 0)
        return failure(kExitBadInput,
                       input_.name() + (input_.raw() ? ": empty input: no frames"
                                                     : ": no frames after the stream header"));
    // A segment past the end of the input is not an error: splits need not know the length.
    const auto frames = static_cast<int64_t>(input_.frames_read());
    if (!options_.quiet && !input_.segment().stopped() && options_.start > 0 &&
        frames <= options_.start)
        print_note("--start " + std::to_string(options_.start) + ": the input has only " +
                   std::to_string(frames) + " frames: no frames written");
    else if (!options_.quiet && !input_.segment().stopped() && options_.frames &&
             frames < options_.start + *options_.frames)
        print_note("--frames " + std::to_string(*options_.frames) + ": the input has only " +
                   std::to_string(frames) + " frames: wrote input frames " +
                   std::to_string(options_.start) + " to " + std::to_string(frames - 1));
    return {};
}

Outcome StreamJob::emit(const OutputFrame& out) {
    // A frame read only as a reference or a partner of the segment's frames.
    if (!input_.segment().keeps(out.output.index)) return {};
    if (Outcome outcome = output_.write(out); !outcome.ok()) return outcome;
    return report_.add(output_.written(), out);
}

Outcome StreamJob::finish() {
    if (Outcome outcome = output_.flush(); !outcome.ok()) return outcome;
    if (Outcome outcome = report_.finish(output_.written(), output_.to_stdout()); !outcome.ok())
        return outcome;
    return output_.close();
}

}  // namespace tool
