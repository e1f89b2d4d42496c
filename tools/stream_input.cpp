// SPDX-License-Identifier: BSD-2-Clause
// stream_input.cpp: opening the input, its header, the frames before --start, reading each frame
// (a regular file's size watched as it grows or shrinks), and --count-frames.
#include "stream_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "signals.h"

namespace tool {

void FileCloser::operator()(std::FILE* f) const {
    if (f != stdin && f != stdout) std::fclose(f);
}

std::string describe(const y4m::Format& f) {
    static constexpr const char* kChroma[] = {"4:2:0", "4:2:2", "4:4:4", "mono"};
    return std::to_string(f.width) + "x" + std::to_string(f.height) + " " +
           kChroma[static_cast<int>(f.chroma)];
}

Outcome read_failure(const std::string& name, const y4m::FileSource& source,
                     const std::string& error) {
    if (source.failed())
        return failure(kExitOpen, "cannot read " + name + ": " +
                                      (error == "read error" ? "" : error + ": ") +
                                      std::strerror(source.error_number()));
    return failure(kExitBadInput, name + ": " + error);
}

namespace {

// A size in whole KiB or MiB, rounded up: a small frame is not "0 MiB".
std::string size_text(size_t bytes) {
    constexpr size_t kKiB = 1024, kMiB = 1024 * 1024;
    return bytes >= kMiB ? std::to_string((bytes + kMiB - 1) / kMiB) + " MiB"
                         : std::to_string((bytes + kKiB - 1) / kKiB) + " KiB";
}

// What a step that a stop request cut short returns; the run tells the signal instead.
Outcome stopped() { return failure(kExitInterrupted, "interrupted"); }

}  // namespace

StreamInput::StreamInput(const Options& options)
    : options_(options), raw_(options.raw_format.has_value()) {}

Outcome StreamInput::open() {
    const bool from_stdin = options_.input == "-";
    name_ = from_stdin ? "standard input" : options_.input;
    if (from_stdin && isatty(STDIN_FILENO))
        return failure(kExitUsage, "no input: give INPUT or pipe a stream in (see --help)");
    file_.reset(from_stdin ? stdin : std::fopen(options_.input.c_str(), "rb"));
    if (!file_)
        return failure(kExitOpen, "cannot open " + options_.input + ": " + std::strerror(errno));
    struct stat info {};
    if (fstat(fileno(file_.get()), &info) == 0 && S_ISREG(info.st_mode)) size_ = info.st_size;
    source_ = std::make_unique<y4m::FileSource>(file_.get(), [] { return stop_signal() != 0; });
    return {};
}

Outcome StreamInput::read_header() {
    if (raw_) {
        const y4m::Format& format = *options_.raw_format;
        const auto frame_bytes = static_cast<long long>(format.frame_bytes());
        if (size_ >= 0 && size_ % frame_bytes != 0)
            return failure(kExitBadInput, name_ + ": " + std::to_string(size_) +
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
                name_ + ": " + status.error +
                    "; for raw YUV give --size WxH, for other formats pipe through ffmpeg "
                    "(ffmpeg -i IN -f yuv4mpegpipe - | deinterlace ...)");
        return read_failure(name_, *source_, status.error);
    }
    reader_ = std::move(reader);
    if (!options_.quiet && !options_.count_frames && options_.keep == DEINT_HOST_KEEP_AUTO) {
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

Outcome StreamInput::seek_start(const SequencerSettings& settings) {
    segment_ = std::make_unique<Segment>(options_.start, options_.frames, settings);
    if (options_.start == 0) return {};
    // Frame lines are read (a mixed stream's pairs follow its tags), samples skipped, up to
    // the first frame read, which stays begun for read_frame.
    while (true) {
        if (stop_signal() != 0) return stopped();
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
            return read_failure(name_, *source_, reader_->error());
    }
}

Outcome StreamInput::check_not_cut_short() {
    // The end of a regular file is where its size is now: one that grew was read to it, one that
    // shrank below what was read lost frames the run cannot tell.
    struct stat info {};
    if (size_ < 0 || fstat(fileno(file_.get()), &info) != 0 || info.st_size >= source_->position())
        return {};
    size_ = info.st_size;
    return failure(kExitBadInput, name_ + ": cut short while it was read (now " +
                                      std::to_string(info.st_size) + " bytes, " +
                                      std::to_string(source_->position()) + " read)");
}

Outcome StreamInput::count_frames() {
    while (true) {
        if (stop_signal() != 0) return stopped();
        y4m::FrameHeader frame_header;
        switch (reader_->begin_frame(frame_header)) {
            case y4m::ReadResult::kEnd:
                if (Outcome whole = check_not_cut_short(); !whole.ok()) return whole;
                std::printf("%zu\n", reader_->frames_read());
                return {};
            case y4m::ReadResult::kError:
                return read_failure(name_, *source_, reader_->error());
            case y4m::ReadResult::kFrame:
                break;
        }
        if (reader_->skip_samples() != y4m::ReadResult::kFrame)
            return read_failure(name_, *source_, reader_->error());
    }
}

Outcome StreamInput::begin_frame(y4m::FrameHeader& frame_header, bool& begun) {
    begun = false;
    switch (reader_->begin_frame(frame_header)) {
        case y4m::ReadResult::kEnd:
            return check_not_cut_short();
        case y4m::ReadResult::kError:
            return read_failure(name_, *source_, reader_->error());
        case y4m::ReadResult::kFrame:
            break;
    }
    begun = true;
    return {};
}

Outcome StreamInput::read_frame(Sequencer& sequencer, FramePtr& frame) {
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
    if (size_ >= 0 && size_ - source_->position() < static_cast<long long>(format.frame_bytes()) &&
        fstat(fileno(file_.get()), &info) == 0) {
        size_ = info.st_size;
        if (Outcome whole = check_not_cut_short(); !whole.ok()) return whole;
    }
    if (size_ >= 0) {
        const long long left = std::max(size_ - source_->position(), 0LL);
        if (left < static_cast<long long>(format.frame_bytes()))
            return failure(kExitBadInput, name_ + ": frame " + std::to_string(frame_number) +
                                              ": truncated: " + std::to_string(left) + " of " +
                                              std::to_string(format.frame_bytes()) +
                                              " sample bytes");
    }
    try {
        frame = sequencer.acquire();
    } catch (const std::bad_alloc&) {
        return failure(kExitInternal, name_ + ": frame " + std::to_string(frame_number) +
                                          ": out of memory for a " + describe(format) + " frame (" +
                                          size_text(format.frame_bytes()) + ")");
    }
    if (!frame) return sequencer.status();  // the output failed: the run stops
    frame->header = std::move(frame_header);
    frame->index = static_cast<int64_t>(frame_number);
    if (reader_->read_samples(frame->refs()) != y4m::ReadResult::kFrame) {
        frame.reset();
        if (Outcome whole = check_not_cut_short(); !whole.ok()) return whole;
        return read_failure(name_, *source_, reader_->error());
    }
    return {};
}

}  // namespace tool
