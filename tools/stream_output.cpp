// SPDX-License-Identifier: BSD-2-Clause
// stream_output.cpp: the output header, the output file and its frames, written whole.
#include "stream_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <numeric>
#include <vector>

#include "signals.h"

namespace tool {
namespace {

std::string rate_text(int64_t num, int64_t den) {
    return std::to_string(num) + ":" + std::to_string(den);
}

}  // namespace

StreamOutput::StreamOutput(const Options& options, const StreamInput& input)
    : options_(options), input_(input) {}

Outcome StreamOutput::plan_header() {
    if (input_.raw()) return {};
    // The input's header, progressive, at twice the rate for field rate.
    header_ = input_.header();
    y4m::set_param(header_.params, 'I', "p");
    header_.interlace = y4m::Interlace::kProgressive;
    if (options_.rate == Rate::kField && input_.header().rate.known()) {
        int64_t num = input_.header().rate.num * 2, den = input_.header().rate.den;
        const int64_t divisor = std::gcd(num, den);
        num /= divisor;
        den /= divisor;
        if (num > y4m::kMaxRateTerm)
            return failure(kExitBadInput,
                           input_.name() + ": at field rate the frame rate " +
                               rate_text(input_.header().rate.num, input_.header().rate.den) +
                               " doubles to " + rate_text(num, den) + ", beyond the " +
                               std::to_string(y4m::kMaxRateTerm) + " a YUV4MPEG2 header holds");
        y4m::set_param(header_.params, 'F', rate_text(num, den));
        header_.rate = {num, den};
    }
    // Whatever this tool writes, it reads back (a longer header line may pass the limit).
    const std::string line = y4m::format_stream_header(header_);
    const std::vector<uint8_t> bytes(line.begin(), line.end());
    y4m::MemorySource source(bytes);
    y4m::Y4mReader check(source);
    y4m::StreamHeader read_back;
    if (y4m::Status status = check.read_header(read_back); !status.ok())
        return failure(kExitBadInput,
                       input_.name() + ": the output header would not read back: " + status.error);
    return {};
}

Outcome StreamOutput::open() {
    to_stdout_ = options_.output == "-";
    if (to_stdout_ && isatty(STDOUT_FILENO))
        return failure(kExitUsage, "not writing video to a terminal: give OUTPUT or a pipe");
    struct stat info {};
    file_.reset(to_stdout_ ? stdout : std::fopen(options_.output.c_str(), "wb"));
    if (!file_)
        return failure(kExitWrite,
                       "cannot create " + options_.output + ": " + std::strerror(errno));
    name_ = to_stdout_ ? "standard output" : options_.output;
    // Frames go out in one write each, straight from the writer's buffer: nothing half-written
    // waits in a stdio buffer after a failure.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    regular_ = fstat(fileno(file_.get()), &info) == 0 && S_ISREG(info.st_mode);
    // Appended to (>>), the file keeps what it held: writes go to its end, wherever the
    // offset stands before the first one.
    if (regular_)
        whole_ = (fcntl(fileno(file_.get()), F_GETFL) & O_APPEND) != 0
                     ? info.st_size
                     : lseek(fileno(file_.get()), 0, SEEK_CUR);
    // A pipe whose reader stopped reading cannot hold a run that was asked to stop.
    sink_ = std::make_unique<y4m::FileSink>(file_.get(), [] { return stop_signal() != 0; });
    if (input_.raw()) {
        writer_ = std::make_unique<y4m::RawWriter>(*sink_, input_.header().format);
        return {};
    }
    auto writer = std::make_unique<y4m::Y4mWriter>(*sink_, header_);
    if (!options_.no_header && !writer->write_header().ok()) return write_failure();
    if (regular_) whole_ = lseek(fileno(file_.get()), 0, SEEK_CUR);
    writer_ = std::move(writer);
    return {};
}

Outcome StreamOutput::write(const OutputFrame& out) {
    // The output is progressive, so a mixed stream's per-frame field order is dropped.
    y4m::FrameHeader frame_header = out.output.header;
    std::erase_if(frame_header.params, [](const y4m::Param& p) { return p.tag == 'I'; });
    const auto planes = out.output.const_refs();
    if (!writer_->write_frame(frame_header, planes).ok()) return write_failure();
    if (regular_) whole_ = lseek(fileno(file_.get()), 0, SEEK_CUR);
    ++written_;
    return {};
}

Outcome StreamOutput::write_failure() {
    const int error = sink_ && sink_->error_number() != 0 ? sink_->error_number() : errno;
    std::string message = "cannot write " + name_ + ": " + std::strerror(error);
    // A disk that filled up mid-frame leaves a partial frame: a regular file is cut back to
    // the header and the frames written whole.
    if (regular_) {
        if (ftruncate(fileno(file_.get()), whole_) == 0)
            message += " (kept " + std::to_string(written_) + " whole frames)";
        else
            message += " (cannot cut it back to its last whole frame: " +
                       std::string(std::strerror(errno)) + ")";
    }
    return failure(kExitWrite, message);
}

Outcome StreamOutput::flush() {
    if (std::fflush(file_.get()) != 0) return write_failure();
    return {};
}

Outcome StreamOutput::close() {
    if (to_stdout_ || !file_) return {};
    std::FILE* f = file_.release();
    if (std::fclose(f) != 0)
        return failure(kExitWrite, "cannot write " + name_ + ": " + std::strerror(errno));
    return {};
}

std::string StreamOutput::cut_to_whole() {
    if (sink_ && sink_->stalled())
        return name_ + " took no byte for " +
               std::to_string(y4m::FileSink::kStalledMilliseconds / 1000) +
               " s: the frame being written is cut there";
    // Each frame goes out in one write that the signal does not cut (the threads that write
    // leave it to the reader), so a regular file is whole already; the cut makes sure of it.
    if (!file_ || !regular_) return {};
    if (ftruncate(fileno(file_.get()), whole_) == 0)
        return "kept " + std::to_string(written_) + " whole frames";
    return "cannot cut the output back to its last whole frame: " +
           std::string(std::strerror(errno));
}

}  // namespace tool
