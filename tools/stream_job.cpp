// SPDX-License-Identifier: BSD-2-Clause
// stream_job.cpp: the steps of a stream run, the frame loop and what is done with each output
// frame: written whole, compared with the --psnr reference, pictured for --snapshot.
#include "stream_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <new>
#include <numeric>
#include <span>
#include <vector>

#include "methods.h"
#include "signals.h"

namespace tool {

void FileCloser::operator()(std::FILE* f) const {
    if (f != stdin && f != stdout) std::fclose(f);
}

// A progress line on stderr, only when stderr is a terminal: frames, frames per second and,
// when the input's length is known, how much of it was read. Redrawn four times a second and
// once more at the end.
class Progress {
public:
    Progress(bool enabled, long long input_size)
        : enabled_(enabled && isatty(STDERR_FILENO)), input_size_(input_size) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { finish(); }
    // Draws the last state and ends the line; later calls do nothing.
    void finish() {
        if (!enabled_ || frames_ == 0) return;
        draw(std::chrono::steady_clock::now());
        std::fputc('\n', stderr);
        enabled_ = false;
    }
    // How far the reader is: called by the frame loop, read by frame_done (on the writer
    // thread with threads), in tenths of a percent.
    void read_up_to(long long position) {
        if (input_size_ > 0)
            read_permille_.store(static_cast<int>(1000.0 * static_cast<double>(position) /
                                                  static_cast<double>(input_size_)),
                                 std::memory_order_relaxed);
    }
    void frame_done() {
        ++frames_;
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(250)) return;
        draw(now);
    }

private:
    void draw(std::chrono::steady_clock::time_point now) {
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        std::fprintf(stderr, "\rframe %zu  %.1f fps", frames_,
                     seconds > 0 ? static_cast<double>(frames_) / seconds : 0.0);
        if (input_size_ > 0)
            std::fprintf(stderr, "  %3.0f%%",
                         static_cast<double>(read_permille_.load(std::memory_order_relaxed)) / 10);
        std::fflush(stderr);
    }

    bool enabled_;
    long long input_size_;
    std::atomic<int> read_permille_{0};
    size_t frames_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_ = start_;
};

namespace {

std::string describe(const y4m::Format& f) {
    static constexpr const char* kChroma[] = {"4:2:0", "4:2:2", "4:4:4", "mono"};
    return std::to_string(f.width) + "x" + std::to_string(f.height) + " " +
           kChroma[static_cast<int>(f.chroma)];
}

bool same_format(const y4m::Format& a, const y4m::Format& b) {
    return a.width == b.width && a.height == b.height && a.chroma == b.chroma;
}

// A size in whole KiB or MiB, rounded up: a small frame is not "0 MiB".
std::string size_text(size_t bytes) {
    constexpr size_t kKiB = 1024, kMiB = 1024 * 1024;
    return bytes >= kMiB ? std::to_string((bytes + kMiB - 1) / kMiB) + " MiB"
                         : std::to_string((bytes + kKiB - 1) / kKiB) + " KiB";
}

std::string rate_text(int64_t num, int64_t den) {
    return std::to_string(num) + ":" + std::to_string(den);
}

// The failure of a read that stopped short: a read error is exit 3, bad data exit 4.
Outcome read_failure(const std::string& name, const y4m::FileSource& source,
                     const std::string& error) {
    if (source.failed())
        return failure(kExitOpen, "cannot read " + name + ": " +
                                      (error == "read error" ? "" : error + ": ") +
                                      std::strerror(source.error_number()));
    return failure(kExitBadInput, name + ": " + error);
}

}  // namespace

StreamJob::StreamJob(const Options& options)
    : options_(options), raw_(options.raw_format.has_value()) {}

StreamJob::~StreamJob() = default;

Outcome StreamJob::run() {
    using Step = Outcome (StreamJob::*)();
    static constexpr Step kSteps[] = {
        &StreamJob::open_input,         &StreamJob::read_header,    &StreamJob::open_reference,
        &StreamJob::plan_output_header, &StreamJob::seek_start,     &StreamJob::open_output,
        &StreamJob::open_stats,         &StreamJob::process_frames, &StreamJob::finish,
    };
    static constexpr Step kCountSteps[] = {
        &StreamJob::open_input,
        &StreamJob::read_header,
        &StreamJob::count_frames,
    };
    for (const Step step :
         options_.count_frames ? std::span<const Step>(kCountSteps) : std::span<const Step>(kSteps))
        if (Outcome outcome = (this->*step)(); !outcome.ok())
            // A step that SIGINT or SIGTERM cut short (a read it interrupted) fails for that.
            return stop_signal() != 0 ? interrupted() : outcome;
    return {};
}

Outcome StreamJob::interrupted() {
    const int signal_number = stop_signal();
    std::string message =
        std::string("interrupted by ") + (signal_number == SIGINT ? "SIGINT" : "SIGTERM");
    // Each frame goes out in one write that the signal does not cut (the threads that write
    // leave it to the reader), so a regular file is whole already; the cut makes sure of it.
    std::string kept;
    if (output_ && output_regular_) {
        if (ftruncate(fileno(output_.get()), output_whole_) == 0)
            kept = "kept " + std::to_string(written_) + " whole frames";
        else
            kept = "cannot cut the output back to its last whole frame: " +
                   std::string(std::strerror(errno));
    }
    // One frame fewer than read: its output needs the frame after it, which the run did not read.
    if (left_out_)
        kept +=
            (kept.empty() ? "" : "; ") + std::string("input frame ") + std::to_string(*left_out_) +
            ", read, is left out: the whole run rebuilds it with frame " +
            std::to_string(*left_out_ + 1) + "; resume with --start " + std::to_string(*left_out_);
    if (!kept.empty()) message += " (" + kept + ")";
    return failure(signal_number == SIGINT ? kExitInterrupted : kExitTerminated, message);
}

Outcome StreamJob::open_input() {
    const bool from_stdin = options_.input == "-";
    input_name_ = from_stdin ? "standard input" : options_.input;
    if (from_stdin && isatty(STDIN_FILENO))
        return failure(kExitUsage, "no input: give INPUT or pipe a stream in (see --help)");
    input_.reset(from_stdin ? stdin : std::fopen(options_.input.c_str(), "rb"));
    if (!input_)
        return failure(kExitOpen, "cannot open " + options_.input + ": " + std::strerror(errno));
    struct stat info {};
    if (fstat(fileno(input_.get()), &info) == 0 && S_ISREG(info.st_mode))
        input_size_ = info.st_size;
    source_ = std::make_unique<y4m::FileSource>(input_.get(), [] { return stop_signal() != 0; });
    return {};
}

Outcome StreamJob::read_header() {
    if (raw_) {
        const y4m::Format& format = *options_.raw_format;
        const auto frame_bytes = static_cast<long long>(format.frame_bytes());
        if (input_size_ >= 0 && input_size_ % frame_bytes != 0)
            return failure(kExitBadInput, input_name_ + ": " + std::to_string(input_size_) +
                                              " bytes are not a whole number of " +
                                              describe(format) + " frames (" +
                                              std::to_string(frame_bytes) + " bytes each)");
        header_ = y4m::make_header(format, y4m::Interlace::kUnknown, {});
        reader_ = std::make_unique<y4m::RawReader>(*source_, format);
        return {};
    }
    auto reader = std::make_unique<y4m::Y4mReader>(*source_);
    if (y4m::Status status = reader->read_header(header_); !status.ok()) {
        if (reader->not_y4m())
            return failure(
                kExitBadInput,
                input_name_ + ": " + status.error +
                    "; for raw YUV give --size WxH, for other formats pipe through ffmpeg "
                    "(ffmpeg -i IN -f yuv4mpegpipe - | deinterlace ...)");
        return read_failure(input_name_, *source_, status.error);
    }
    reader_ = std::move(reader);
    if (!options_.quiet && !options_.count_frames && options_.keep == KeepChoice::kAuto) {
        if (header_.interlace == y4m::Interlace::kProgressive)
            print_note(
                "input is progressive (Ip): frames pass through unchanged (deinterlace "
                "with --keep top|bottom|per-frame)");
        else if (header_.interlace == y4m::Interlace::kUnknown)
            print_note(
                "the input does not say its field order: keeping the top field "
                "(choose with --keep)");
    }
    return {};
}

Outcome StreamJob::open_reference() {
    if (options_.psnr_reference.empty()) return {};
    const std::string& name = options_.psnr_reference;
    reference_file_.reset(std::fopen(name.c_str(), "rb"));
    if (!reference_file_)
        return failure(kExitOpen, "cannot open " + name + ": " + std::strerror(errno));
    reference_source_ = std::make_unique<y4m::FileSource>(reference_file_.get());
    reference_reader_ = std::make_unique<y4m::Y4mReader>(*reference_source_);
    y4m::StreamHeader reference_header;
    if (y4m::Status status = reference_reader_->read_header(reference_header); !status.ok())
        return read_failure(name, *reference_source_, status.error);
    // The reference must have the output's geometry.
    if (!same_format(reference_header.format, header_.format))
        return failure(kExitMismatch, name + " is " + describe(reference_header.format) +
                                          ", the output is " + describe(header_.format));
    return {};
}

Outcome StreamJob::plan_output_header() {
    if (raw_) return {};
    // The input's header, progressive, at twice the rate for field rate.
    output_header_ = header_;
    y4m::set_param(output_header_.params, 'I', "p");
    output_header_.interlace = y4m::Interlace::kProgressive;
    if (options_.rate == Rate::kField && header_.rate.known()) {
        int64_t num = header_.rate.num * 2, den = header_.rate.den;
        const int64_t divisor = std::gcd(num, den);
        num /= divisor;
        den /= divisor;
        if (num > y4m::kMaxRateTerm)
            return failure(kExitBadInput, input_name_ + ": at field rate the frame rate " +
                                              rate_text(header_.rate.num, header_.rate.den) +
                                              " doubles to " + rate_text(num, den) +
                                              ", beyond the " + std::to_string(y4m::kMaxRateTerm) +
                                              " a YUV4MPEG2 header holds");
        y4m::set_param(output_header_.params, 'F', rate_text(num, den));
        output_header_.rate = {num, den};
    }
    // Whatever this tool writes, it reads back (a longer header line may pass the limit).
    const std::string line = y4m::format_stream_header(output_header_);
    const std::vector<uint8_t> bytes(line.begin(), line.end());
    y4m::MemorySource source(bytes);
    y4m::Y4mReader check(source);
    y4m::StreamHeader read_back;
    if (y4m::Status status = check.read_header(read_back); !status.ok())
        return failure(kExitBadInput,
                       input_name_ + ": the output header would not read back: " + status.error);
    return {};
}

Outcome StreamJob::seek_start() {
    segment_ = std::make_unique<Segment>(options_.start, options_.frames, sequencer_settings());
    if (options_.start == 0) return {};
    // Frame lines are read (a mixed stream's pairs follow its tags), samples skipped, up to
    // the first frame read, which stays begun for read_frame.
    while (true) {
        if (stop_signal() != 0) return interrupted();
        y4m::FrameHeader frame_header;
        bool begun = false;
        if (Outcome outcome = begin_frame(frame_header, begun); !outcome.ok() || !begun)
            return outcome;
        Segment::Use use = Segment::Use::kSkip;
        if (Outcome outcome = segment_->next(frame_header, use); !outcome.ok()) return outcome;
        if (use != Segment::Use::kSkip) {
            begun_header_ = std::move(frame_header);
            return {};
        }
        if (reader_->skip_samples() != y4m::ReadResult::kFrame)
            return read_failure(input_name_, *source_, reader_->error());
    }
}

Outcome StreamJob::check_not_cut_short() {
    // The end of a regular file is where its size is now: one that grew was read to it, one that
    // shrank below what was read lost frames the run cannot tell.
    struct stat info {};
    if (input_size_ < 0 || fstat(fileno(input_.get()), &info) != 0 ||
        info.st_size >= source_->position())
        return {};
    input_size_ = info.st_size;
    return failure(kExitBadInput, input_name_ + ": cut short while it was read (now " +
                                      std::to_string(info.st_size) + " bytes, " +
                                      std::to_string(source_->position()) + " read)");
}

Outcome StreamJob::count_frames() {
    while (true) {
        if (stop_signal() != 0) return interrupted();
        y4m::FrameHeader frame_header;
        switch (reader_->begin_frame(frame_header)) {
            case y4m::ReadResult::kEnd:
                if (Outcome whole = check_not_cut_short(); !whole.ok()) return whole;
                std::printf("%zu\n", reader_->frames_read());
                return {};
            case y4m::ReadResult::kError:
                return read_failure(input_name_, *source_, reader_->error());
            case y4m::ReadResult::kFrame:
                break;
        }
        if (reader_->skip_samples() != y4m::ReadResult::kFrame)
            return read_failure(input_name_, *source_, reader_->error());
    }
}

SequencerSettings StreamJob::sequencer_settings() const {
    SequencerSettings settings;
    settings.method = options_.method;
    settings.keep = options_.keep;
    settings.rate = options_.rate;
    settings.interlace = raw_ ? y4m::Interlace::kUnknown : header_.interlace;
    // The pictures of --snapshot show the input beside the output, and --stats compares them.
    settings.keep_input = options_.snapshot > 0 || !options_.stats.empty();
    settings.threads = options_.threads > 0 ? options_.threads : available_threads();
    return settings;
}

Outcome StreamJob::open_stats() {
    if (options_.stats.empty()) return {};
    stats_ = std::make_unique<FrameStats>();
    return stats_->open(options_.stats);
}

Outcome StreamJob::open_output() {
    to_stdout_ = options_.output == "-";
    if (to_stdout_ && isatty(STDOUT_FILENO))
        return failure(kExitUsage, "not writing video to a terminal: give OUTPUT or a pipe");
    struct stat info {};
    output_.reset(to_stdout_ ? stdout : std::fopen(options_.output.c_str(), "wb"));
    if (!output_)
        return failure(kExitWrite,
                       "cannot create " + options_.output + ": " + std::strerror(errno));
    output_name_ = to_stdout_ ? "standard output" : options_.output;
    // Frames go out in one write each, straight from the writer's buffer: nothing half-written
    // waits in a stdio buffer after a failure.
    std::setvbuf(output_.get(), nullptr, _IONBF, 0);
    output_regular_ = fstat(fileno(output_.get()), &info) == 0 && S_ISREG(info.st_mode);
    // Appended to (>>), the file keeps what it held: writes go to its end, wherever the
    // offset stands before the first one.
    if (output_regular_)
        output_whole_ = (fcntl(fileno(output_.get()), F_GETFL) & O_APPEND) != 0
                            ? info.st_size
                            : lseek(fileno(output_.get()), 0, SEEK_CUR);
    sink_ = std::make_unique<y4m::FileSink>(output_.get());
    if (raw_) {
        writer_ = std::make_unique<y4m::RawWriter>(*sink_, header_.format);
        return {};
    }
    auto writer = std::make_unique<y4m::Y4mWriter>(*sink_, output_header_);
    if (!options_.no_header && !writer->write_header().ok()) return write_failure();
    if (output_regular_) output_whole_ = lseek(fileno(output_.get()), 0, SEEK_CUR);
    writer_ = std::move(writer);
    return {};
}

Outcome StreamJob::process_frames() {
    // With threads, emit() runs on the pipeline's writer thread, one output frame at a time.
    progress_ = std::make_unique<Progress>(!options_.quiet, input_size_);
    sequencer_ = std::make_unique<Sequencer>(sequencer_settings(), header_.format,
                                             [this](const OutputFrame& out) { return emit(out); });

    // The frame loop: read a frame, hand it to the sequencer, which emits what is ready.
    // SIGINT or SIGTERM stops the reading at a whole frame; the frames read are written.
    Outcome input;
    while (stop_signal() == 0) {
        FramePtr frame;
        input = read_frame(frame);
        if (!input.ok() || !frame) break;
        progress_->read_up_to(source_->position());
        if (Outcome outcome = sequencer_->push(std::move(frame)); !outcome.ok()) return outcome;
    }
    // Frames held back for a reference or a partner are written before an input fault is told;
    // a run cut short leaves them out, so that what it wrote is what the whole run begins with.
    Outcome finished;
    if (stop_signal() != 0) {
        std::optional<int64_t> left_out;
        finished = sequencer_->stop(left_out);
        if (left_out && segment_->keeps(*left_out)) left_out_ = left_out;
    } else {
        finished = sequencer_->finish();
    }
    progress_->finish();
    if (stop_signal() != 0) return interrupted();
    if (!finished.ok()) return finished;
    if (!input.ok()) return input;
    if (reader_->frames_read() == 0)
        return failure(kExitBadInput, input_name_ + (raw_ ? ": empty input: no frames"
                                                          : ": no frames after the stream header"));
    // A segment past the end of the input is not an error: splits need not know the length.
    const auto frames = static_cast<int64_t>(reader_->frames_read());
    if (!options_.quiet && !segment_->stopped() && options_.start > 0 && frames <= options_.start)
        print_note("--start " + std::to_string(options_.start) + ": the input has only " +
                   std::to_string(frames) + " frames: no frames written");
    else if (!options_.quiet && !segment_->stopped() && options_.frames &&
             frames < options_.start + *options_.frames)
        print_note("--frames " + std::to_string(*options_.frames) + ": the input has only " +
                   std::to_string(frames) + " frames: wrote input frames " +
                   std::to_string(options_.start) + " to " + std::to_string(frames - 1));
    return {};
}

Outcome StreamJob::begin_frame(y4m::FrameHeader& frame_header, bool& begun) {
    begun = false;
    switch (reader_->begin_frame(frame_header)) {
        case y4m::ReadResult::kEnd:
            return check_not_cut_short();
        case y4m::ReadResult::kError:
            return read_failure(input_name_, *source_, reader_->error());
        case y4m::ReadResult::kFrame:
            break;
    }
    begun = true;
    return {};
}

Outcome StreamJob::read_frame(FramePtr& frame) {
    y4m::FrameHeader frame_header;
    if (begun_header_) {
        // The first frame of the segment, begun by seek_start.
        frame_header = std::move(*begun_header_);
        begun_header_.reset();
    } else {
        if (segment_->stopped()) return {};
        bool begun = false;
        if (Outcome outcome = begin_frame(frame_header, begun); !outcome.ok() || !begun)
            return outcome;
        Segment::Use use = Segment::Use::kRead;
        if (Outcome outcome = segment_->next(frame_header, use); !outcome.ok()) return outcome;
        if (use == Segment::Use::kStop) return {};
    }
    // Frames are counted from 0 in messages, as --start counts them.
    const size_t frame_number = reader_->frames_read();
    const y4m::Format& format = header_.format;
    // A regular file too short for the frame is truncated: told before a buffer is allocated.
    // The file may have grown since it was last looked at: it is read to its end as it is now.
    struct stat info {};
    if (input_size_ >= 0 &&
        input_size_ - source_->position() < static_cast<long long>(format.frame_bytes()) &&
        fstat(fileno(input_.get()), &info) == 0) {
        input_size_ = info.st_size;
        if (Outcome whole = check_not_cut_short(); !whole.ok()) return whole;
    }
    if (input_size_ >= 0) {
        const long long left = std::max(input_size_ - source_->position(), 0LL);
        if (left < static_cast<long long>(format.frame_bytes()))
            return failure(kExitBadInput, input_name_ + ": frame " + std::to_string(frame_number) +
                                              ": truncated: " + std::to_string(left) + " of " +
                                              std::to_string(format.frame_bytes()) +
                                              " sample bytes");
    }
    try {
        frame = sequencer_->acquire();
    } catch (const std::bad_alloc&) {
        return failure(kExitInternal, input_name_ + ": frame " + std::to_string(frame_number) +
                                          ": out of memory for a " + describe(format) + " frame (" +
                                          size_text(format.frame_bytes()) + ")");
    }
    if (!frame) return sequencer_->status();  // the output failed: the run stops
    frame->header = std::move(frame_header);
    frame->index = static_cast<int64_t>(frame_number);
    if (reader_->read_samples(frame->refs()) != y4m::ReadResult::kFrame) {
        frame.reset();
        if (Outcome whole = check_not_cut_short(); !whole.ok()) return whole;
        return read_failure(input_name_, *source_, reader_->error());
    }
    return {};
}

Outcome StreamJob::emit(const OutputFrame& out) {
    // A frame read only as a reference or a partner of the segment's frames.
    if (!segment_->keeps(out.output.index)) return {};
    if (Outcome outcome = write(out); !outcome.ok()) return outcome;
    ++written_;
    if (stats_)
        if (Outcome outcome = stats_->add(written_, out); !outcome.ok()) return outcome;
    compare_with_reference(out.output);
    if (options_.snapshot > 0 && written_ == static_cast<size_t>(options_.snapshot)) {
        snapshot_done_ = true;
        if (Outcome outcome = take_snapshot(out); !outcome.ok()) return outcome;
    }
    progress_->frame_done();
    return {};
}

Outcome StreamJob::write(const OutputFrame& out) {
    // The output is progressive, so a mixed stream's per-frame field order is dropped.
    y4m::FrameHeader frame_header = out.output.header;
    std::erase_if(frame_header.params, [](const y4m::Param& p) { return p.tag == 'I'; });
    const auto planes = out.output.const_refs();
    if (!writer_->write_frame(frame_header, planes).ok()) return write_failure();
    if (output_regular_) output_whole_ = lseek(fileno(output_.get()), 0, SEEK_CUR);
    return {};
}

Outcome StreamJob::write_failure() {
    const int error = sink_ && sink_->error_number() != 0 ? sink_->error_number() : errno;
    std::string message = "cannot write " + output_name_ + ": " + std::strerror(error);
    // A disk that filled up mid-frame leaves a partial frame: a regular file is cut back to
    // the header and the frames written whole.
    if (output_regular_) {
        if (ftruncate(fileno(output_.get()), output_whole_) == 0)
            message += " (kept " + std::to_string(written_) + " whole frames)";
        else
            message += " (cannot cut it back to its last whole frame: " +
                       std::string(std::strerror(errno)) + ")";
    }
    return failure(kExitWrite, message);
}

void StreamJob::compare_with_reference(const Frame& output) {
    if (!reference_reader_ || reference_failure_) return;
    if (!reference_frame_) reference_frame_ = std::make_unique<Frame>(header_.format);
    y4m::FrameHeader ignored;
    const y4m::ReadResult got = reference_reader_->read_frame(reference_frame_->refs(), ignored);
    if (got == y4m::ReadResult::kFrame) {
        psnr_.add(output, *reference_frame_);
    } else if (got == y4m::ReadResult::kEnd) {
        // The output is still written whole; the failure is reported at the end.
        reference_failure_ =
            failure(kExitMismatch, options_.psnr_reference +
                                       " has fewer frames than the output (it ends after " +
                                       std::to_string(written_ - 1) + ")");
    } else {
        reference_failure_ =
            read_failure(options_.psnr_reference, *reference_source_, reference_reader_->error());
    }
}

Outcome StreamJob::take_snapshot(const OutputFrame& out) {
    if (!options_.png.empty()) {
        const std::string kept = !out.kept                  ? "passed through"
                                 : *out.kept == Field::kTop ? "top kept"
                                                            : "bottom kept";
        const std::vector<std::string> labels = {
            "input",
            "output " + std::to_string(written_) + " " + short_name(options_.method) + " " + kept};
        if (y4m::Status status =
                write_png(options_.png, side_by_side({out.input, &out.output}, labels));
            !status.ok())
            return failure(kExitWrite, status.error);
    }
    if (!options_.map.empty()) {
        const BlockMap map =
            out.kept ? map_rebuilt_blocks(out.input->plane(0), out.output.plane(0), *out.kept)
                     : BlockMap{};
        if (y4m::Status status = write_png(options_.map, block_map_picture(out.output, map));
            !status.ok())
            return failure(kExitWrite, status.error);
    }
    return {};
}

Outcome StreamJob::finish() {
    if (std::fflush(output_.get()) != 0) return write_failure();
    if (options_.snapshot > 0 && !snapshot_done_)
        return failure(kExitMismatch, "--snapshot " + std::to_string(options_.snapshot) +
                                          ": the output has only " + std::to_string(written_) +
                                          " frames");
    if (reference_failure_) return *reference_failure_;
    if (reference_reader_) {
        // A longer reference does not fit either: its PSNR would be over other frames.
        y4m::FrameHeader next;
        switch (reference_reader_->begin_frame(next)) {
            case y4m::ReadResult::kEnd:
                break;
            case y4m::ReadResult::kFrame:
                return failure(kExitMismatch, options_.psnr_reference +
                                                  " has more frames than the output's " +
                                                  std::to_string(written_));
            case y4m::ReadResult::kError:
                return read_failure(options_.psnr_reference, *reference_source_,
                                    reference_reader_->error());
        }
        // Reports go to standard output unless the video or the --stats rows do.
        std::FILE* report = to_stdout_ || options_.stats == "-" ? stderr : stdout;
        std::fprintf(report, "PSNR %s over %zu frames\n", psnr_.summary().c_str(), psnr_.frames());
    }
    if (stats_) {
        if (Outcome outcome = stats_->close(); !outcome.ok()) return outcome;
        if (!options_.quiet) std::fprintf(stderr, "deinterlace: %s\n", stats_->summary().c_str());
    }
    if (!to_stdout_) {
        std::FILE* f = output_.release();
        if (std::fclose(f) != 0)
            return failure(kExitWrite,
                           "cannot write " + output_name_ + ": " + std::strerror(errno));
    }
    return {};
}

}  // namespace tool
