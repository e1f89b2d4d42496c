// SPDX-License-Identifier: BSD-2-Clause
// y4m.h: YUV4MPEG2 and raw planar YUV streams: header parsing, frame reading and writing.
//
// A separable unit: it knows nothing of the library or of the tool's options, keeps no global
// state, never exits and never throws on bad input. Every failure comes back as a Status with a
// one-line message, so arbitrary bytes give either frames or a clear error.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Streams pass 2 GiB: offsets, sizes and seeks need a 64-bit off_t in 32-bit builds too.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace y4m {

// Largest accepted width or height: keeps frame sizes (and any caller's allocation) bounded.
inline constexpr int kMaxDimension = 16384;
// Largest accepted numerator or denominator of a frame rate, as other readers of the format
// (which keep them in an int) accept.
inline constexpr int64_t kMaxRateTerm = 2147483647;
// Longest accepted stream or frame header line, the newline included.
inline constexpr size_t kMaxLineLength = 65536;

enum class Chroma { k420, k422, k444, kMono };

// Field order of the stream header (I tag) or of one frame of a mixed stream.
enum class Interlace { kProgressive, kTopFirst, kBottomFirst, kMixed, kUnknown };

struct Status {
    std::string error;  // empty when all went well
    bool ok() const { return error.empty(); }
    static Status failure(std::string message) { return Status{std::move(message)}; }
};

struct Rational {
    int64_t num = 0;
    int64_t den = 0;
    bool known() const { return num > 0 && den > 0; }
};

struct PlaneSize {
    int width = 0;
    int height = 0;
};

// Geometry of one frame: luma size and chroma sampling.
struct Format {
    int width = 0;
    int height = 0;
    Chroma chroma = Chroma::k420;

    int plane_count() const { return chroma == Chroma::kMono ? 1 : 3; }
    // Chroma of an odd width or height rounds up: (w + 1) / 2 columns.
    PlaneSize plane(int index) const;
    size_t frame_bytes() const;
};

// One header parameter: its tag letter and the text after it ("F" "25:1").
struct Param {
    char tag = 0;
    std::string value;
    bool operator==(const Param&) const = default;
};

// A stream header. `params` holds every parameter as written, in order, so that a writer can
// reproduce the header; the other fields are what was understood from them.
struct StreamHeader {
    Format format;
    Interlace interlace = Interlace::kUnknown;  // kUnknown also when there is no I tag
    Rational rate;                              // F; 0:0 when absent
    std::vector<Param> params;
};

// The parameters of one FRAME line, and the field order they give in a mixed stream.
struct FrameHeader {
    std::vector<Param> params;
    Interlace interlace = Interlace::kUnknown;
};

// Text that is safe to print: printable ASCII as it is, any other byte as \xHH.
std::string printable(std::string_view text);

// Builds the parameter list of a new stream (W, H, F, I, A 1:1 omitted, C).
StreamHeader make_header(const Format& format, Interlace interlace, Rational rate);
// Replaces the value of the first parameter with this tag, or appends it.
void set_param(std::vector<Param>& params, char tag, std::string value);
const Param* find_param(const std::vector<Param>& params, char tag);
// The C tag value for a chroma sampling ("420jpeg", "422", "444", "mono").
std::string_view colour_name(Chroma chroma);
char interlace_letter(Interlace interlace);

// --- byte streams ---------------------------------------------------------------------------

// Bytes to read into or write from: the rows of the planes of a frame, runs of contiguous rows
// joined into one range.
struct ByteRange {
    uint8_t* data = nullptr;
    size_t size = 0;
};
struct ConstByteRange {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes into dst; returns how many. Fewer than n only at the end of the stream
    // or on a read error (then failed() is true).
    virtual size_t read(uint8_t* dst, size_t n) = 0;
    // Fills the ranges in turn; returns the bytes read, fewer than their total only as read().
    virtual size_t read_ranges(std::span<const ByteRange> ranges);
    virtual bool failed() const { return false; }
    // Passes over up to n bytes; returns how many (fewer as read() would give fewer). The
    // default reads them into a scratch buffer.
    virtual size_t skip(size_t n);
    // Whether no byte is left (waits for one, or for the end, on a pipe).
    virtual bool at_end() = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t read(uint8_t* dst, size_t n) override;
    bool at_end() override { return position_ == bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

// Reads the descriptor of a C stream that the caller owns (and closes), past the stream's own
// buffer: header lines come through a buffer of its own, samples are read straight into the
// caller's ranges (readv), whole frames in one call when nothing is buffered. A read that a
// signal interrupts is retried, unless `interrupted` (when given) says to stop: then it fails
// with EINTR.
class FileSource final : public ByteSource {
public:
    explicit FileSource(std::FILE* file, bool (*interrupted)() = nullptr);
    size_t read(uint8_t* dst, size_t n) override;
    size_t read_ranges(std::span<const ByteRange> ranges) override;
    // A seek on a regular file, a read elsewhere (pipes, terminals).
    size_t skip(size_t n) override;
    bool failed() const override { return failed_; }
    bool at_end() override;
    // The errno of the last failed read (0: none).
    int error_number() const { return error_number_; }
    // The offset in the file of the next byte to be read (or the bytes read from a pipe).
    long long position() const { return position_; }

private:
    bool refill();  // false at the end or on an error
    // After a read failed with `error`: whether to try again (EINTR, unless told to stop).
    bool retry(int error);
    // Reads straight into the ranges (the buffer is empty); returns the bytes read.
    size_t read_direct(std::span<const ByteRange> ranges);

    int fd_;
    bool (*interrupted_)();
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0, end_ = 0;  // the buffered bytes not yet read
    bool failed_ = false;
    int error_number_ = 0;
    long long position_ = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all n bytes or returns false.
    virtual bool write(const uint8_t* src, size_t n) = 0;
    // Writes the ranges in turn, all of them, or returns false.
    virtual bool write_ranges(std::span<const ConstByteRange> ranges);
};

class MemorySink final : public ByteSink {
public:
    bool write(const uint8_t* src, size_t n) override;
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Writes to the descriptor of a C stream that the caller owns, past the stream's buffer (keep
// it unbuffered): each write goes out at once (writev of a frame's ranges), so errors show at
// once and nothing waits in a buffer after a failure.
class FileSink final : public ByteSink {
public:
    // With `interrupted`, writes to a pipe never block past a stop request: they go out as the
    // pipe has room, and once `interrupted` says stop, a reader that takes no byte for
    // kStalledMilliseconds ends the write (stalled() then says so).
    explicit FileSink(std::FILE* file, bool (*interrupted)() = nullptr);
    bool write(const uint8_t* src, size_t n) override;
    bool write_ranges(std::span<const ConstByteRange> ranges) override;
    // The errno of the last failed write (0: none).
    int error_number() const { return error_number_; }
    // Whether a write was given up on a reader that stopped reading, after a stop request.
    bool stalled() const { return stalled_; }

    static constexpr int kStalledMilliseconds = 1000;

private:
    // How many bytes the pipe takes now without blocking, waiting for room (0: give up).
    size_t room();

    int fd_;
    bool (*interrupted_)() = nullptr;
    int pipe_capacity_ = 0;  // a pipe written with room(); 0: plain blocking writes
    int error_number_ = 0;
    bool stalled_ = false;
};

// Where a plane's rows go or come from: row r starts at data + r * stride.
struct PlaneRef {
    uint8_t* data = nullptr;
    ptrdiff_t stride = 0;
};
struct ConstPlaneRef {
    const uint8_t* data = nullptr;
    ptrdiff_t stride = 0;
};

// --- readers --------------------------------------------------------------------------------

enum class ReadResult { kFrame, kEnd, kError };

class FrameReader {
public:
    virtual ~FrameReader() = default;
    // Reads what comes before the next frame's samples (its FRAME line; nothing of raw frames),
    // so that the end of the stream shows before a buffer for the frame is needed. kEnd only at
    // a clean end between frames.
    virtual ReadResult begin_frame(FrameHeader& header) = 0;
    // Reads the samples of the frame begun into `planes` (one per plane of the format; a stride
    // of 0 makes every row land on the same scratch row).
    ReadResult read_samples(std::span<const PlaneRef> planes);
    // Passes over the samples of the frame begun without storing them (a seek where the source
    // can); the frame counts as read.
    ReadResult skip_samples();
    // begin_frame, then read_samples.
    ReadResult read_frame(std::span<const PlaneRef> planes, FrameHeader& header);
    // Why the last call returned kError, naming the frame (counted from 0, the first frame
    // of the stream being frame 0).
    const std::string& error() const { return error_; }
    size_t frames_read() const { return frames_read_; }
    const Format& format() const { return format_; }

protected:
    explicit FrameReader(ByteSource& source) : source_(source) {}
    ReadResult fail(std::string message);
    // A frame whose samples were read or skipped: `got` of `expected` bytes.
    ReadResult end_samples(size_t got, size_t expected);

    ByteSource& source_;
    Format format_;
    bool begun_ = false;  // begin_frame read a frame whose samples come next
    std::string error_;
    size_t frames_read_ = 0;
    std::vector<ByteRange> ranges_;  // where the samples of a frame go
};

class Y4mReader final : public FrameReader {
public:
    explicit Y4mReader(ByteSource& source) : FrameReader(source) {}
    // Reads and checks the stream header; call once, before reading frames.
    Status read_header(StreamHeader& header);
    ReadResult begin_frame(FrameHeader& header) override;
    // After read_header failed: whether the input does not even start as a YUV4MPEG2 stream.
    bool not_y4m() const { return not_y4m_; }

private:
    // Reads the rest of a line onto `line`, without its newline. kEnd when the stream ends
    // before any byte of the line; kError with the reason in `error`.
    ReadResult read_line(std::string& line, std::string_view what, std::string& error);

    StreamHeader header_;
    bool have_header_ = false;
    bool not_y4m_ = false;
};

// Headerless frames of a known format, one after another.
class RawReader final : public FrameReader {
public:
    RawReader(ByteSource& source, const Format& format) : FrameReader(source) { format_ = format; }
    ReadResult begin_frame(FrameHeader& header) override;
};

// Parses a header line ("YUV4MPEG2 W720 H576 ...", without the newline).
Status parse_stream_header(std::string_view line, StreamHeader& header);
// Parses a frame line ("FRAME" with optional parameters, without the newline).
Status parse_frame_header(std::string_view line, FrameHeader& header);

// Reads a whole Y4M stream from memory, checking everything and keeping only the header and
// the frame count; samples go through one scratch row, so memory stays small whatever the
// header claims. At most max_frames frames are read. For fuzzing and quick checks.
struct ScanResult {
    Status status;
    StreamHeader header;
    size_t frames = 0;
};
ScanResult scan(std::span<const uint8_t> bytes, size_t max_frames = SIZE_MAX);

// --- writers --------------------------------------------------------------------------------

class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    // Writes one whole frame in one gathered write (the FRAME line and the rows): a frame is
    // never written half by this code.
    virtual Status write_frame(const FrameHeader& header,
                               std::span<const ConstPlaneRef> planes) = 0;
};

class Y4mWriter final : public FrameWriter {
public:
    Y4mWriter(ByteSink& sink, const StreamHeader& header) : sink_(sink), header_(header) {}
    // Writes the stream header; call once, before write_frame.
    Status write_header();
    Status write_frame(const FrameHeader& header, std::span<const ConstPlaneRef> planes) override;

private:
    ByteSink& sink_;
    StreamHeader header_;
    std::string line_;
    std::vector<ConstByteRange> ranges_;
};

class RawWriter final : public FrameWriter {
public:
    RawWriter(ByteSink& sink, const Format& format) : sink_(sink), format_(format) {}
    Status write_frame(const FrameHeader& header, std::span<const ConstPlaneRef> planes) override;

private:
    ByteSink& sink_;
    Format format_;
    std::vector<ConstByteRange> ranges_;
};

std::string format_stream_header(const StreamHeader& header);  // with the newline
std::string format_frame_header(const FrameHeader& header);    // with the newline

}  // namespace y4m
