// SPDX-License-Identifier: BSD-2-Clause
// stream_report.cpp: the --psnr comparison, the --stats rows, the --snapshot pictures and the
// progress line of a stream run.
#include "stream_report.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "methods.h"

namespace tool {

// A progress line on stderr, only when stderr is a terminal: frames, frames per second and,
// when the input's length is known, how much of it was read. Redrawn four times a second and
// once more at the end.
class Progress {
public:
    // Both conditions must hold for a line to be drawn: the caller's wish and a terminal on
    // stderr. An `input_size` of zero or less leaves the percentage out.
    Progress(bool enabled, long long input_size)
        : enabled_(enabled && isatty(STDERR_FILENO)), input_size_(input_size) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    // A run that returns early, before end_progress(), still gets its line ended when the report
    // is destroyed.
    ~Progress() { finish(); }
    // Draws the last state and ends the line; later calls do nothing.
    void finish() {
        // With no frame counted there is no line to end, so no lone newline is printed. Clearing
        // `enabled_` below is what keeps the destructor from drawing again after an explicit call.
        // No frame_done() may still be running here, since both touch `frames_` and `last_`.
        if (!enabled_ || frames_ == 0) return;
        draw(std::chrono::steady_clock::now());
        std::fputc('\n', stderr);
        enabled_ = false;
    }
    // How far the reader is: called by the frame loop, read by frame_done (on the writer
    // thread with threads), in tenths of a percent.
    void read_up_to(long long position) {
        // At 500 of 2000 bytes the stored value is 250, drawn as 25%. Relaxed order is enough
        // because the number stands alone: no other data is published with it.
        if (input_size_ > 0)
            read_permille_.store(static_cast<int>(1000.0 * static_cast<double>(position) /
                                                  static_cast<double>(input_size_)),
                                 std::memory_order_relaxed);
    }
    void frame_done() {
        ++frames_;
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        // `last_` starts equal to `start_`, so the first draw comes no sooner than 250 ms into the
        // run; a shorter run is drawn by finish() alone.
        if (now - last_ < std::chrono::milliseconds(250)) return;
        draw(now);
    }

private:
    void draw(std::chrono::steady_clock::time_point now) {
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        // The carriage return puts each redraw on the same terminal line, and finish() adds the
        // newline. The rate is the average since the start: 50 frames after 2 seconds show as 25.0
        // fps. The test on `seconds` avoids a division by zero.
        std::fprintf(stderr, "\rframe %zu  %.1f fps", frames_,
                     seconds > 0 ? static_cast<double>(frames_) / seconds : 0.0);
        if (input_size_ > 0)
            std::fprintf(stderr, "  %3.0f%%",
                         static_cast<double>(read_permille_.load(std::memory_order_relaxed)) / 10);
        std::fflush(stderr);
    }

    bool enabled_;
    long long input_size_;
    // Atomic because the frame loop stores it while the writer thread may be drawing. The counters
    // below need no such care as long as one thread at a time calls frame_done().
    std::atomic<int> read_permille_{0};
    size_t frames_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    // Initialised from `start_`, so it must stay declared after it.
    std::chrono::steady_clock::time_point last_ = start_;
};

namespace {

// Chroma is compared as a sample layout, not as a name: a 420mpeg2 reference fits a 420jpeg
// output. Frame rate and field order play no part.
bool same_format(const y4m::Format& a, const y4m::Format& b) {
    return a.width == b.width && a.height == b.height && a.chroma == b.chroma;
}

}  // namespace

StreamReport::StreamReport(const Options& options, const StreamInput& input)
    : options_(options), input_(input) {}

// Defined here, where Progress is a complete type; the header only declares it, and the unique_ptr
// needs the full class to delete it.
StreamReport::~StreamReport() = default;

Outcome StreamReport::open_reference() {
    // Without --psnr the reader stays null, which compare_with_reference() and finish() take to
    // mean that there is nothing to compare.
    if (options_.psnr_reference.empty()) return {};
    const std::string& name = options_.psnr_reference;
    reference_file_.reset(std::fopen(name.c_str(), "rb"));
    if (!reference_file_)
        return failure(kExitOpen, "cannot open " + name + ": " + std::strerror(errno));
    // The reader works on the source and the source on the open file, so all three are members and
    // live for the whole run.
    reference_source_ = std::make_unique<y4m::FileSource>(reference_file_.get());
    reference_reader_ = std::make_unique<y4m::Y4mReader>(*reference_source_);
    y4m::StreamHeader reference_header;
    if (y4m::Status status = reference_reader_->read_header(reference_header); !status.ok())
        return read_failure(name, *reference_source_, status.error);
    // The reference must have the output's geometry.
    if (!same_format(reference_header.format, input_.header().format))
        return failure(kExitMismatch, name + " is " + describe(reference_header.format) +
                                          ", the output is " + describe(input_.header().format));
    return {};
}

Outcome StreamReport::open_stats() {
    if (options_.stats.empty()) return {};
    stats_ = std::make_unique<FrameStats>();
    return stats_->open(options_.stats);
}

void StreamReport::start_progress() {
    progress_ = std::make_unique<Progress>(!options_.quiet, input_.size());
}

// Needs start_progress() first: the pointer is not tested here, unlike in end_progress().
void StreamReport::read_up_to(long long position) { progress_->read_up_to(position); }

void StreamReport::end_progress() {
    if (progress_) progress_->finish();
}

Outcome StreamReport::add(size_t number, const OutputFrame& out) {
    // A failed row or picture returns at once and ends the run. A reference that does not fit only
    // sets `reference_failure_`, so the following frames are still written.
    if (stats_)
        if (Outcome outcome = stats_->add(number, out); !outcome.ok()) return outcome;
    compare_with_reference(number, out.output);
    if (options_.snapshot > 0 && number == static_cast<size_t>(options_.snapshot)) {
        // Set before the pictures are written: finish() asks only whether the frame was reached,
        // and a picture that fails has its own outcome.
        snapshot_done_ = true;
        if (Outcome outcome = take_snapshot(number, out); !outcome.ok()) return outcome;
    }
    progress_->frame_done();
    return {};
}

void StreamReport::compare_with_reference(size_t number, const Frame& output) {
    // After the first failure the reference is left alone; finish() returns that failure in place
    // of a PSNR.
    if (!reference_reader_ || reference_failure_) return;
    if (!reference_frame_) reference_frame_ = std::make_unique<Frame>(input_.header().format);
    y4m::FrameHeader ignored;
    // Each call takes one reference frame, so the first reference frame meets the first frame
    // written, whatever its index in the input. If the end shows up at output frame 4, the
    // reference held 4 - 1 = 3 frames.
    const y4m::ReadResult got = reference_reader_->read_frame(reference_frame_->refs(), ignored);
    if (got == y4m::ReadResult::kFrame) {
        psnr_.add(output, *reference_frame_);
    } else if (got == y4m::ReadResult::kEnd) {
        // The output is still written whole; the failure is reported at the end.
        reference_failure_ = failure(kExitMismatch, options_.psnr_reference +
                                                        " has fewer frames than the output (only " +
                                                        std::to_string(number - 1) + ")");
    } else {
        reference_failure_ =
            read_failure(options_.psnr_reference, *reference_source_, reference_reader_->error());
    }
}

Outcome StreamReport::take_snapshot(size_t number, const OutputFrame& out) {
    if (!options_.png.empty()) {
        // An empty `kept` marks a frame that went through without a field being rebuilt.
        const std::string kept = !out.kept                  ? "passed through"
                                 : *out.kept == Field::kTop ? "top kept"
                                                            : "bottom kept";
        const std::vector<std::string> labels = {
            "input",
            "output " + std::to_string(number) + " " + short_name(options_.method) + " " + kept};
        // `out.input` is needed here, which is why StreamJob sets `keep_input` whenever a snapshot
        // is asked for.
        if (y4m::Status status =
                write_png(options_.png, side_by_side({out.input, &out.output}, labels));
            !status.ok())
            return failure(kExitWrite, status.error);
    }
    if (!options_.map.empty()) {
        // The map compares the luma planes only. A frame passed through has no rebuilt lines, so
        // it gets an empty map.
        const BlockMap map =
            out.kept ? map_rebuilt_blocks(out.input->plane(0), out.output.plane(0), *out.kept)
                     : BlockMap{};
        if (y4m::Status status = write_png(options_.map, block_map_picture(out.output, map));
            !status.ok())
            return failure(kExitWrite, status.error);
    }
    return {};
}

Outcome StreamReport::finish(size_t written, bool video_to_stdout) {
    // With --snapshot 10 and 4 frames written, add() never saw number 10, and the run fails here
    // instead of ending without its pictures.
    if (options_.snapshot > 0 && !snapshot_done_)
        return failure(kExitMismatch, "--snapshot " + std::to_string(options_.snapshot) +
                                          ": the output has only " + std::to_string(written) +
                                          " frames");
    if (reference_failure_) return *reference_failure_;
    if (reference_reader_) {
        // A longer reference does not fit either: its PSNR would be over other frames.
        y4m::FrameHeader next;
        // Reading the next FRAME line is enough to tell whether the reference goes on; its samples
        // are not read. Only a clean end lets the PSNR be printed.
        switch (reference_reader_->begin_frame(next)) {
            case y4m::ReadResult::kEnd:
                break;
            case y4m::ReadResult::kFrame:
                return failure(kExitMismatch, options_.psnr_reference +
                                                  " has more frames than the output's " +
                                                  std::to_string(written));
            case y4m::ReadResult::kError:
                return read_failure(options_.psnr_reference, *reference_source_,
                                    reference_reader_->error());
        }
        // Reports go to standard output unless the video or the --stats rows do.
        std::FILE* report = video_to_stdout || options_.stats == "-" ? stderr : stdout;
        std::fprintf(report, "PSNR %s over %zu frames\n", psnr_.summary().c_str(), psnr_.frames());
    }
    if (stats_) {
        if (Outcome outcome = stats_->close(); !outcome.ok()) return outcome;
        // On stderr, so that the summary does not mix with rows or video on standard output.
        if (!options_.quiet) std::fprintf(stderr, "deinterlace: %s\n", stats_->summary().c_str());
    }
    return {};
}

}  // namespace tool
