// SPDX-License-Identifier: BSD-2-Clause
// y4m.cpp: YUV4MPEG2 and raw planar YUV streams: parsing, reading and writing.
#include "y4m.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>

namespace y4m {
namespace {

constexpr std::string_view kStreamMagic = "YUV4MPEG2";
constexpr std::string_view kFrameMagic = "FRAME";

// Several names may share one Chroma. The name that was read survives in the header's params, so a
// 420mpeg2 stream is written back under that name.
struct ColourName {
    std::string_view name;
    Chroma chroma;
};
// Every 4:2:0 siting variant means the same sample layout to a deinterlacer.
constexpr ColourName kColours[] = {
    {"420jpeg", Chroma::k420}, {"420paldv", Chroma::k420}, {"420mpeg2", Chroma::k420},
    {"420", Chroma::k420},     {"422", Chroma::k422},      {"444", Chroma::k444},
    {"mono", Chroma::kMono},
};

// Shows a piece of untrusted input in a message: printable, and not too much of it.
std::string quoted(std::string_view text) {
    // The cut to 40 bytes comes before the escaping, so text made only of unprintable bytes still
    // grows to 160 characters at most.
    return "'" + printable(text.substr(0, 40)) + (text.size() > 40 ? "...'" : "'");
}

bool parse_int(std::string_view text, int64_t& value) {
    // Eighteen digits fit in an int64_t whatever they are, so from_chars cannot overflow and its
    // result needs no test. Signs and blanks fail in the loop below; leading zeros pass, so "0025"
    // is 25.
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return true;
}

bool parse_dimension(std::string_view text, int& value) {
    int64_t v = 0;
    // The range is tested before the narrowing cast, and `value` is left as it was on failure.
    if (!parse_int(text, v) || v < 1 || v > kMaxDimension) return false;
    value = static_cast<int>(v);
    return true;
}

// "30000:1001" gives 30000 and 1001; "25" fails for want of a colon, and a second colon fails as a
// non-digit. Zero terms pass here and are judged by parse_stream_header(). On failure `ratio` may
// already hold a new numerator.
bool parse_ratio(std::string_view text, Rational& ratio) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    return parse_int(text.substr(0, colon), ratio.num) &&
           parse_int(text.substr(colon + 1), ratio.den) && ratio.num <= kMaxRateTerm &&
           ratio.den <= kMaxRateTerm;
}

// Splits "TAG rest rest" into parameters after the leading word; repeated spaces are tolerated.
// A tag given twice fails: which value holds is unclear, and both would be passed on. X (comments
// and extensions) may repeat.
Status split_params(std::string_view rest, std::string_view what, std::vector<Param>& params) {
    params.clear();
    size_t pos = 0;
    while (pos < rest.size()) {
        // find() gives npos after the last space, which min() turns into the end of the text. In "
        // W720  H576" the empty pieces at 0 and 6 are passed over, and the pieces from 1 and 7
        // become W=720 and H=576.
        const size_t end = std::min(rest.find(' ', pos), rest.size());
        if (end > pos) {
            const Param param{rest[pos], std::string(rest.substr(pos + 1, end - pos - 1))};
            if (param.tag != 'X')
                if (const Param* first = find_param(params, param.tag))
                    return Status::failure(std::string(what) + " gives " +
                                           std::string(1, param.tag) + " twice (" +
                                           quoted(std::string(1, param.tag) + first->value) +
                                           " and " + quoted(rest.substr(pos, end - pos)) + ")");
            params.push_back(param);
        }
        pos = end + 1;
    }
    return {};
}

Interlace frame_interlace(std::string_view value) {
    // The first letter of a frame's I parameter is its presentation: top or bottom field
    // first, or a progressive picture (shown once, twice or three times).
    if (value.empty()) return Interlace::kUnknown;
    switch (value[0]) {
        case 't':
        case 'T':
            return Interlace::kTopFirst;
        case 'b':
        case 'B':
            return Interlace::kBottomFirst;
        case '1':
        case '2':
        case '3':
            return Interlace::kProgressive;
        default:
            return Interlace::kUnknown;
    }
}

}  // namespace

// The byte is made unsigned first, so that values from 0x80 up are not negative. Byte 0x1b becomes
// the four characters \x1b. A backslash in the text is not escaped, so the result is for display
// and cannot be turned back reliably.
std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        }
    }
    return out;
}

// Halves are rounded up, so an odd last column or row still has chroma: a 5x3 picture in 4:2:0 has
// 3x2 chroma planes. Mono has no plane past index 0 and gets a size of zero.
PlaneSize Format::plane(int index) const {
    if (index == 0) return {width, height};
    switch (chroma) {
        case Chroma::k420:
            return {(width + 1) / 2, (height + 1) / 2};
        case Chroma::k422:
            return {(width + 1) / 2, height};
        case Chroma::k444:
            return {width, height};
        case Chroma::kMono:
            break;
    }
    return {0, 0};
}

size_t Format::frame_bytes() const {
    size_t total = 0;
    for (int p = 0; p < plane_count(); ++p) {
        const PlaneSize size = plane(p);
        // One byte per sample, without padding: a 5x3 frame in 4:2:0 takes 15 + 6 + 6 = 27 bytes.
        // Each factor is widened before the product, which then is not computed in int.
        total += static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    }
    return total;
}

// One name per layout, for headers built from scratch. The siting variants cannot be told apart
// from a Chroma alone.
std::string_view colour_name(Chroma chroma) {
    switch (chroma) {
        case Chroma::k420:
            return "420jpeg";
        case Chroma::k422:
            return "422";
        case Chroma::k444:
            return "444";
        case Chroma::kMono:
            return "mono";
    }
    return "420jpeg";
}

char interlace_letter(Interlace interlace) {
    switch (interlace) {
        case Interlace::kProgressive:
            return 'p';
        case Interlace::kTopFirst:
            return 't';
        case Interlace::kBottomFirst:
            return 'b';
        case Interlace::kMixed:
            return 'm';
        case Interlace::kUnknown:
            break;
    }
    // parse_stream_header() reads '?' back as an unknown field order, so the letter survives a
    // round trip.
    return '?';
}

// The pointer is into `params` and holds only until the vector is changed.
const Param* find_param(const std::vector<Param>& params, char tag) {
    for (const Param& p : params)
        if (p.tag == tag) return &p;
    return nullptr;
}

// An existing parameter keeps its place in the header line; a new tag goes to the end.
void set_param(std::vector<Param>& params, char tag, std::string value) {
    for (Param& p : params)
        if (p.tag == tag) {
            p.value = std::move(value);
            return;
        }
    params.push_back({tag, std::move(value)});
}

// The fields and the params say the same thing twice, and they must agree: the code here computes
// with the fields, but format_stream_header() writes the params alone. An unknown rate is left out
// of the params.
StreamHeader make_header(const Format& format, Interlace interlace, Rational rate) {
    StreamHeader header;
    header.format = format;
    header.interlace = interlace;
    header.rate = rate;
    header.params.push_back({'W', std::to_string(format.width)});
    header.params.push_back({'H', std::to_string(format.height)});
    if (rate.known())
        header.params.push_back({'F', std::to_string(rate.num) + ":" + std::to_string(rate.den)});
    header.params.push_back({'I', std::string(1, interlace_letter(interlace))});
    header.params.push_back({'C', std::string(colour_name(format.chroma))});
    return header;
}

namespace {

// A CRLF line end is a line end: its '\r's are no part of the last value. A carriage return
// anywhere else is refused: a value ending in one would be written back before a plain newline
// and read back shorter.
Status without_cr(std::string_view& line, const char* what) {
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The view has lost its trailing '\r's even when this fails, so the caller can go on to test
    // the magic word.
    if (line.find('\r') != std::string_view::npos)
        return Status::failure(std::string(what) + " holds a carriage return before its end");
    return {};
}

}  // namespace

Status parse_stream_header(std::string_view line, StreamHeader& header) {
    // The verdict on carriage returns is held back until the magic word has been tested, so that
    // other data is reported as not being YUV4MPEG2 at all.
    const Status line_end = without_cr(line, "the stream header");
    // The word must end there: "YUV4MPEG20" is refused, while the bare word passes this test and
    // fails below for want of a size.
    if (line.substr(0, kStreamMagic.size()) != kStreamMagic ||
        (line.size() > kStreamMagic.size() && line[kStreamMagic.size()] != ' '))
        return Status::failure("not a YUV4MPEG2 stream (header starts " + quoted(line) + ")");
    if (!line_end.ok()) return line_end;
    // Starts from the defaults, so a tag that is missing does not keep a value from an earlier
    // header. After a failure `header` may be partly filled.
    header = StreamHeader{};
    if (Status status =
            split_params(line.substr(kStreamMagic.size()), "the stream header", header.params);
        !status.ok())
        return status;
    bool have_width = false, have_height = false;
    for (const Param& p : header.params) {
        switch (p.tag) {
            case 'W':
                if (!parse_dimension(p.value, header.format.width))
                    return Status::failure("bad width " + quoted(p.value) + " (1 to " +
                                           std::to_string(kMaxDimension) + ")");
                have_width = true;
                break;
            case 'H':
                if (!parse_dimension(p.value, header.format.height))
                    return Status::failure("bad height " + quoted(p.value) + " (1 to " +
                                           std::to_string(kMaxDimension) + ")");
                have_height = true;
                break;
            case 'F':
                // 0:0 is accepted and stands for an unknown rate. With only one term zero, as in
                // 25:0 or 0:1, the rate is refused.
                if (!parse_ratio(p.value, header.rate) ||
                    (header.rate.den == 0) != (header.rate.num == 0))
                    return Status::failure("bad frame rate " + quoted(p.value));
                break;
            case 'I':
                // A tag outside p/t/b/m (for example '?') leaves the field order unknown.
                header.interlace = p.value == "p"   ? Interlace::kProgressive
                                   : p.value == "t" ? Interlace::kTopFirst
                                   : p.value == "b" ? Interlace::kBottomFirst
                                   : p.value == "m" ? Interlace::kMixed
                                                    : Interlace::kUnknown;
                break;
            case 'C': {
                // The whole name must match. A name with a bit depth, such as 420p10, is therefore
                // refused and not read as one byte per sample.
                const auto* found =
                    std::find_if(std::begin(kColours), std::end(kColours),
                                 [&](const ColourName& c) { return c.name == p.value; });
                if (found == std::end(kColours))
                    return Status::failure("unsupported colour space " + quoted(p.value) +
                                           " (420*, 422, 444 or mono)");
                header.format.chroma = found->chroma;
                break;
            }
            default:  // A, X and tags of later versions are kept as written
                break;
        }
    }
    if (!have_width || !have_height)
        return Status::failure("stream header lacks the width (W) or the height (H)");
    return {};
}

Status parse_frame_header(std::string_view line, FrameHeader& header) {
    const Status line_end = without_cr(line, "the FRAME line");
    // As with the stream header, the word must be followed by a space or the end of the line, and
    // this test is reported ahead of a stray carriage return.
    if (line.substr(0, kFrameMagic.size()) != kFrameMagic ||
        (line.size() > kFrameMagic.size() && line[kFrameMagic.size()] != ' '))
        return Status::failure("expected a FRAME line, found " + quoted(line));
    if (!line_end.ok()) return line_end;
    header = FrameHeader{};
    if (Status status =
            split_params(line.substr(kFrameMagic.size()), "the FRAME line", header.params);
        !status.ok())
        return status;
    if (const Param* i = find_param(header.params, 'I'))
        header.interlace = frame_interlace(i->value);
    return {};
}

namespace {

// A header line: its magic word, then each parameter as its tag and value, and the newline.
std::string format_line(std::string_view magic, const std::vector<Param>& params) {
    // Tags this code does not interpret go out just as they were read. With W=720 and H=576 alone,
    // a stream header becomes "YUV4MPEG2 W720 H576" and a newline.
    std::string line(magic);
    for (const Param& p : params) line += " " + std::string(1, p.tag) + p.value;
    return line + "\n";
}

}  // namespace

std::string format_stream_header(const StreamHeader& header) {
    return format_line(kStreamMagic, header.params);
}

std::string format_frame_header(const FrameHeader& header) {
    return format_line(kFrameMagic, header.params);
}

// --- byte streams ---------------------------------------------------------------------------

size_t MemorySource::read(uint8_t* dst, size_t n) {
    // `position_` stays within the size, so the subtraction cannot wrap; at the end the count is
    // 0. The copy is skipped then, as an empty span may have a null pointer.
    const size_t count = std::min(n, bytes_.size() - position_);
    if (count > 0) std::memcpy(dst, bytes_.data() + position_, count);
    position_ += count;
    return count;
}

namespace {

// Header lines are read through this much buffer; samples go straight to the frame.
constexpr size_t kSourceBuffer = 64 * 1024;
// At most this many ranges go to one readv or writev.
constexpr size_t kMaxRanges = IOV_MAX < 1024 ? IOV_MAX : 1024;

// Adds a range, joined to the last one when it follows on directly.
template <typename Range>
void add_range(std::vector<Range>& ranges, Range range) {
    // Rows stored without gaps merge: a plane whose stride equals its width becomes a single
    // range. With a width of 720 and a stride of 768, each row stays a range of its own. Fewer
    // ranges mean fewer iovecs per call.
    if (range.size == 0) return;
    if (!ranges.empty() && ranges.back().data + ranges.back().size == range.data)
        ranges.back().size += range.size;
    else
        ranges.push_back(range);
}

// Moves `ranges` and `first_offset` past `n` bytes.
template <typename Range>
void skip_bytes(std::span<const Range>& ranges, size_t& first_offset, size_t n) {
    // With ranges of 100 and 50 bytes, skipping 120 drops the first one and leaves `first_offset`
    // at 20 in the second.
    while (n > 0 && !ranges.empty()) {
        const size_t left = ranges.front().size - first_offset;
        if (n < left) {
            first_offset += n;
            return;
        }
        n -= left;
        first_offset = 0;
        ranges = ranges.subspan(1);
    }
    // Drops empty ranges at the front, so a list that is not empty has at least one byte to move.
    // The write loop counts on this: it takes a writev of 0 bytes as an error.
    while (!ranges.empty() && ranges.front().size == first_offset) {
        first_offset = 0;
        ranges = ranges.subspan(1);
    }
}

// The iovecs of up to kMaxRanges ranges, the first one starting `first_offset` bytes in.
template <typename Range>
size_t fill_iovecs(std::span<const Range> ranges, size_t first_offset, iovec (&iov)[kMaxRanges]) {
    // Ranges past the limit wait for the caller's next round.
    const size_t count = std::min(ranges.size(), kMaxRanges);
    for (size_t i = 0; i < count; ++i) {
        const size_t skip = i == 0 ? first_offset : 0;
        // An iovec has no const form, so the cast serves writev too, which only reads the memory.
        iov[i].iov_base = const_cast<uint8_t*>(ranges[i].data) + skip;
        iov[i].iov_len = ranges[i].size - skip;
    }
    return count;
}

}  // namespace

size_t ByteSource::read_ranges(std::span<const ByteRange> ranges) {
    size_t total = 0;
    for (const ByteRange& range : ranges) {
        const size_t got = read(range.data, range.size);
        total += got;
        // A short read means the end or a failure, so later ranges are not tried; the caller
        // compares the total with what it asked for.
        if (got != range.size) break;
    }
    return total;
}

bool ByteSink::write_ranges(std::span<const ConstByteRange> ranges) {
    // On false, earlier ranges may already have gone out, so the caller must treat the output as
    // partly written.
    for (const ConstByteRange& range : ranges)
        if (!write(range.data, range.size)) return false;
    return true;
}

FileSource::FileSource(std::FILE* file, bool (*interrupted)())
    : fd_(fileno(file)), interrupted_(interrupted), buffer_(kSourceBuffer) {
    // Reading goes through the descriptor from its current offset, so nothing may have been read
    // through `file` before: bytes in its stdio buffer would be missed. On a pipe lseek fails, and
    // the count starts at 0.
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    position_ = at > 0 ? at : 0;
    // Frames are read once, front to back: ask for a long read-ahead (ignored on pipes).
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool FileSource::refill() {
    // Call this only with the buffer used up, since what it held is dropped. False means the end
    // or a failure, and failed() tells which. `position_` does not move here because it counts
    // bytes handed out, not bytes buffered.
    begin_ = end_ = 0;
    while (true) {
        const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got > 0) {
            end_ = static_cast<size_t>(got);
            return true;
        }
        if (got == 0) return false;
        if (!retry(errno)) return false;
    }
}

bool FileSource::retry(int error) {
    // A signal alone does not end a read. It does so only when the owner's callback says the run
    // should stop; then EINTR is recorded like any other error.
    if (error == EINTR && !(interrupted_ && interrupted_())) return true;
    failed_ = true;
    error_number_ = error;
    return false;
}

size_t FileSource::read_direct(std::span<const ByteRange> ranges) {
    size_t total = 0, first_offset = 0;
    iovec iov[kMaxRanges];
    // A pipe may deliver less than was asked, so the loop goes on until the ranges are full, the
    // input ends or a read fails. The buffer must be empty on entry, or its bytes would be
    // overtaken.
    while (!ranges.empty()) {
        const size_t count = fill_iovecs(ranges, first_offset, iov);
        const ssize_t got = ::readv(fd_, iov, static_cast<int>(count));
        if (got == 0) break;
        if (got < 0) {
            if (retry(errno)) continue;
            break;
        }
        total += static_cast<size_t>(got);
        skip_bytes(ranges, first_offset, static_cast<size_t>(got));
    }
    // Bytes that arrived before an end or an error count as well.
    position_ += static_cast<long long>(total);
    return total;
}

size_t FileSource::read(uint8_t* dst, size_t n) {
    if (n == 1 && begin_ < end_) {  // the common case of a header line
        *dst = buffer_[begin_++];
        ++position_;
        return 1;
    }
    const ByteRange range{dst, n};
    return read_ranges(std::span<const ByteRange>(&range, 1));
}

size_t FileSource::read_ranges(std::span<const ByteRange> ranges) {
    // What is buffered first, then straight into the ranges; a short rest (a header line's
    // worth) goes through the buffer so that the next line is read in the same call.
    size_t total = 0, first_offset = 0;
    while (!ranges.empty()) {
        if (begin_ == end_) {
            // Counts what the ranges still want; the first one may be partly filled already, hence
            // the subtraction.
            size_t left = 0;
            for (const ByteRange& range : ranges) left += range.size;
            left -= first_offset;
            // The limit is half the buffer, 32 KiB. A 720x576 frame in 4:2:0 has 622080 bytes, so
            // what the buffer lacks is read straight into the planes. A 100x100 mono frame wants
            // 10000 and goes through a refill, which may fetch following frames too.
            if (left >= buffer_.size() / 2) {
                // The caller's ranges are const, so a copy is trimmed to let read_direct() start
                // at offset 0.
                std::vector<ByteRange> rest(ranges.begin(), ranges.end());
                rest.front().data += first_offset;
                rest.front().size -= first_offset;
                return total + read_direct(rest);
            }
            if (!refill()) break;
        }
        const ByteRange& range = ranges.front();
        // Bounded by the room left in this range and by the bytes in the buffer; the loop takes
        // care of whichever runs out first.
        const size_t n = std::min(range.size - first_offset, end_ - begin_);
        std::memcpy(range.data + first_offset, buffer_.data() + begin_, n);
        begin_ += n;
        total += n;
        position_ += static_cast<long long>(n);
        skip_bytes(ranges, first_offset, n);
    }
    return total;
}

// The fallback for any source: it reads into a scratch buffer and drops the bytes, stopping at the
// first short read.
size_t ByteSource::skip(size_t n) {
    uint8_t scratch[1 << 14];
    size_t done = 0;
    while (done < n) {
        const size_t want = std::min(n - done, sizeof scratch);
        const size_t got = read(scratch, want);
        done += got;
        if (got != want) break;
    }
    return done;
}

size_t FileSource::skip(size_t n) {
    // The buffered bytes first; then a seek on a regular file, reads elsewhere.
    const size_t buffered = std::min(n, end_ - begin_);
    // If more than the buffer holds is to be skipped, this empties it, so that no stale bytes are
    // served after the seek.
    begin_ += buffered;
    position_ += static_cast<long long>(buffered);
    if (buffered == n) return n;
    const size_t rest = n - buffered;
    struct stat info {};
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
        // A seek beyond the end of a file succeeds, so the step is limited to what the file holds.
        // With 100 bytes left and 500 wanted, 100 is returned, and skip_samples() can report the
        // frame as truncated.
        const off_t left = std::max<off_t>(info.st_size - at, 0);
        const off_t step = std::min<off_t>(left, static_cast<off_t>(rest));
        if (lseek(fd_, at + step, SEEK_SET) >= 0) {
            position_ += static_cast<long long>(step);
            return buffered + static_cast<size_t>(step);
        }
    }
    return buffered + ByteSource::skip(rest);
}

bool FileSource::at_end() {
    // Finding out may take a read, which on a pipe waits for data; the bytes it fetches stay
    // buffered for the next call. A failed read also gives true, so the caller has to ask
    // failed().
    if (begin_ < end_) return false;
    return !refill();
}

bool MemorySink::write(const uint8_t* src, size_t n) {
    bytes_.insert(bytes_.end(), src, src + n);
    return true;
}

bool FileSink::write(const uint8_t* src, size_t n) {
    const ConstByteRange range{src, n};
    return write_ranges(std::span<const ConstByteRange>(&range, 1));
}

FileSink::FileSink(std::FILE* file, bool (*interrupted)())
    : fd_(fileno(file)), interrupted_(interrupted) {
    struct stat info {};
    // Only a pipe with a stop callback gets paced writes, which a `pipe_capacity_` above 0 turns
    // on. FIONREAD is tried here because room() depends on it. If either query fails, writes go
    // out without pacing.
    if (interrupted_ && fstat(fd_, &info) == 0 && S_ISFIFO(info.st_mode)) {
        const int capacity = fcntl(fd_, F_GETPIPE_SZ);
        int queued = 0;
        if (capacity > 0 && ioctl(fd_, FIONREAD, &queued) == 0) pipe_capacity_ = capacity;
    }
}

size_t FileSink::room() {
    // POLLOUT on a pipe means a free page at least; the bytes queued tell how many more.
    constexpr size_t kPage = 4096;
    // Returns how many bytes the pipe takes without blocking, and 0 only when a stop was asked for
    // and the reader stayed idle for the whole allowance.
    auto since_progress = std::chrono::steady_clock::now();
    bool stopping = false;
    while (true) {
        pollfd ready{fd_, POLLOUT, 0};
        // The wait is cut into 100 ms pieces so that a stop request is noticed even while the
        // reader takes nothing.
        const int got = ::poll(&ready, 1, 100);
        if (got > 0) {
            // An error or a hang-up: the write tells it.
            if ((ready.revents & POLLOUT) == 0) return kPage;
            int queued = 0;
            if (ioctl(fd_, FIONREAD, &queued) != 0) return kPage;
            // A page partly read at the head and one partly written at the tail take room too.
            const size_t free_bytes =
                queued < pipe_capacity_ ? static_cast<size_t>(pipe_capacity_ - queued) : 0;
            // One page is held back for the two partial ones. With a capacity of 65536 and 16384
            // queued, 49152 bytes or 12 pages are free, and the answer is 11 pages, 45056. With
            // less than two pages free it is a single page, which POLLOUT promises.
            return std::max(kPage,
                            free_bytes / kPage >= 2 ? (free_bytes / kPage - 1) * kPage : kPage);
        }
        // When poll itself fails, the following write is left to report the error.
        if (got < 0 && errno != EINTR) return kPage;
        // Without a stop request a slow reader may take as long as it likes.
        if (!interrupted_()) continue;
        // The allowance starts when the stop is first noticed, so idle time before it does not
        // count. Each call starts afresh, so a reader that keeps taking data does not run into it.
        if (!stopping) since_progress = std::chrono::steady_clock::now();
        stopping = true;
        if (std::chrono::steady_clock::now() - since_progress >=
            std::chrono::milliseconds(kStalledMilliseconds))
            return 0;
    }
}

bool FileSink::write_ranges(std::span<const ConstByteRange> ranges) {
    size_t first_offset = 0;
    iovec iov[kMaxRanges];
    skip_bytes(ranges, first_offset, 0);  // drops empty ranges
    while (!ranges.empty()) {
        size_t count = fill_iovecs(ranges, first_offset, iov);
        if (pipe_capacity_ > 0) {
            const size_t limit = room();
            if (limit == 0) {
                // StreamOutput::cut_to_whole() asks for this flag to explain the cut frame; the
                // error number serves the ordinary write message.
                stalled_ = true;
                error_number_ = ETIMEDOUT;
                return false;
            }
            // At most `limit` bytes: a write the pipe takes without blocking.
            size_t total = 0;
            // Trims the list to `limit`. With 4096 allowed and pieces of 6 and 5000 bytes, the
            // second is cut to 4090 and the count becomes 2. `total` stays below `limit`, so the
            // trimmed piece is not empty.
            for (size_t k = 0; k < count; ++k) {
                if (total + iov[k].iov_len >= limit) {
                    iov[k].iov_len = limit - total;
                    count = k + 1;
                    break;
                }
                total += iov[k].iov_len;
            }
        }
        const ssize_t put = ::writev(fd_, iov, static_cast<int>(count));
        // A signal does not give up a frame already begun; the write is simply tried again. On a
        // paced pipe the stop request is seen by room().
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A return of 0 sets no errno and would make this loop spin, so it is turned into an
            // I/O error.
            if (put == 0) errno = EIO;
            error_number_ = errno;
            return false;
        }
        // writev may take only part of the list; the next round starts at the first byte it left.
        skip_bytes(ranges, first_offset, static_cast<size_t>(put));
    }
    return true;
}

// --- readers --------------------------------------------------------------------------------

ReadResult FrameReader::fail(std::string message) {
    // The number is the count of whole frames before the failure, so the first frame is called
    // frame 0.
    error_ = "frame " + std::to_string(frames_read_) + ": " + std::move(message);
    return ReadResult::kError;
}

ReadResult FrameReader::read_samples(std::span<const PlaneRef> planes) {
    // begin_frame() must have succeeded just before. The flag is cleared at once, so a second
    // call, or one after a failure, cannot take the next header's bytes for samples.
    if (!begun_) return fail("no frame was begun");
    begun_ = false;
    const size_t expected = format_.frame_bytes();
    if (planes.size() < static_cast<size_t>(format_.plane_count()))
        return fail("fewer plane buffers than planes");
    ranges_.clear();
    for (int p = 0; p < format_.plane_count(); ++p) {
        const PlaneSize size = format_.plane(p);
        // The index is within bounds thanks to the test above. Rows are laid out by the caller's
        // stride, while the stream has them back to back.
        const PlaneRef plane = planes[static_cast<size_t>(p)];
        for (int row = 0; row < size.height; ++row)
            add_range(ranges_,
                      ByteRange{plane.data + row * plane.stride, static_cast<size_t>(size.width)});
    }
    return end_samples(source_.read_ranges(ranges_), expected);
}

// Takes the place of read_samples() when the picture is not wanted, under the same rule about
// begin_frame(). The byte count is still checked, so a truncated frame is found here too.
ReadResult FrameReader::skip_samples() {
    if (!begun_) return fail("no frame was begun");
    begun_ = false;
    const size_t expected = format_.frame_bytes();
    return end_samples(source_.skip(expected), expected);
}

ReadResult FrameReader::end_samples(size_t got, size_t expected) {
    // After a FRAME line even zero bytes are a truncated frame, not the end of the stream. A
    // failed source is told apart, so that an I/O error is not blamed on the data.
    if (got != expected) {
        if (source_.failed()) return fail("read error");
        return fail("truncated: " + std::to_string(got) + " of " + std::to_string(expected) +
                    " sample bytes");
    }
    ++frames_read_;
    return ReadResult::kFrame;
}

ReadResult FrameReader::read_frame(std::span<const PlaneRef> planes, FrameHeader& header) {
    // An end or an error passes through, with the planes untouched.
    const ReadResult begun = begin_frame(header);
    return begun == ReadResult::kFrame ? read_samples(planes) : begun;
}

// Appends to `line` without clearing it, because read_header() has already put the first bytes
// there. Here kFrame means a complete line, whose newline is consumed but not stored.
ReadResult Y4mReader::read_line(std::string& line, std::string_view what, std::string& error) {
    uint8_t c = 0;
    while (true) {
        if (source_.read(&c, 1) != 1) {
            if (source_.failed()) {
                error = "read error";
                return ReadResult::kError;
            }
            // Only an end before the first byte is clean; inside a line it is a truncation.
            if (line.empty()) return ReadResult::kEnd;
            error = "truncated " + std::string(what) + " line";
            return ReadResult::kError;
        }
        if (c == '\n') return ReadResult::kFrame;
        // The limit includes the newline: kMaxLineLength - 1 characters and a newline still pass,
        // because the newline is tested first. It also bounds the memory that input without
        // newlines can take.
        if (line.size() + 1 >= kMaxLineLength) {
            error = std::string(what) + " line longer than " + std::to_string(kMaxLineLength) +
                    " bytes";
            return ReadResult::kError;
        }
        line.push_back(static_cast<char>(c));
    }
}

Status Y4mReader::read_header(StreamHeader& header) {
    // The magic word first, so that other data is named as such before a line of it is read.
    std::string line;
    uint8_t c = 0;
    // Reads at most ten bytes, the nine of the magic word and the one after it, and stops at the
    // first that does not fit.
    while (line.size() <= kStreamMagic.size() && source_.read(&c, 1) == 1) {
        line.push_back(static_cast<char>(c));
        const bool fits = line.size() <= kStreamMagic.size()
                              ? c == static_cast<uint8_t>(kStreamMagic[line.size() - 1])
                              : c == ' ' || c == '\n';
        if (!fits) {
            not_y4m_ = true;
            return Status::failure("not a YUV4MPEG2 stream (it does not start with " +
                                   std::string(kStreamMagic) + ")");
        }
    }
    // The order matters: a read error also leaves the line short and would otherwise be reported
    // as empty or foreign input.
    if (source_.failed()) return Status::failure("read error");
    if (line.empty()) return Status::failure("empty input: no YUV4MPEG2 header");
    if (line.size() <= kStreamMagic.size()) {
        // Set here and at the first wrong byte only. A read error, an empty input or a bad
        // parameter leaves the flag alone.
        not_y4m_ = true;
        return Status::failure("not a YUV4MPEG2 stream (it ends within the first " +
                               std::to_string(kStreamMagic.size()) + " bytes)");
    }
    // A newline as the tenth byte means the whole line is in already; reading on would swallow the
    // line after it.
    if (line.back() == '\n') {
        line.pop_back();
    } else {
        std::string error;
        if (read_line(line, "stream header", error) != ReadResult::kFrame)
            return Status::failure(error.empty() ? "truncated stream header line" : error);
    }
    // Parsed into the member first, so the caller's `header` changes only on success. `format_`
    // then sets how many bytes each frame has.
    if (Status status = parse_stream_header(line, header_); !status.ok()) return status;
    have_header_ = true;
    format_ = header_.format;
    header = header_;
    return {};
}

ReadResult Y4mReader::begin_frame(FrameHeader& header) {
    if (!have_header_) return fail("the stream header was not read");
    std::string line, error;
    const ReadResult got_line = read_line(line, "FRAME", error);
    if (got_line == ReadResult::kError) return fail(error);
    if (got_line == ReadResult::kEnd) return ReadResult::kEnd;
    // A line that does not parse leaves `begun_` unset, so no samples can be read after it.
    if (Status status = parse_frame_header(line, header); !status.ok()) return fail(status.error);
    begun_ = true;
    return ReadResult::kFrame;
}

ReadResult RawReader::begin_frame(FrameHeader& header) {
    header = FrameHeader{};
    // No byte at all is a clean end between frames; anything else short is a truncated frame.
    if (source_.at_end()) return source_.failed() ? fail("read error") : ReadResult::kEnd;
    begun_ = true;
    return ReadResult::kFrame;
}

ScanResult scan(std::span<const uint8_t> bytes, size_t max_frames) {
    ScanResult result;
    MemorySource source(bytes);
    Y4mReader reader(source);
    result.status = reader.read_header(result.header);
    if (!result.status.ok()) return result;
    std::vector<uint8_t> scratch(static_cast<size_t>(result.header.format.width));
    // With a stride of 0 every row of every plane lands in the same scratch row. Its width is that
    // of the luma, the widest plane. The samples are lost, but each frame's length is still
    // checked.
    const PlaneRef row{scratch.data(), 0};
    const PlaneRef planes[3] = {row, row, row};
    FrameHeader frame;
    // Stopping at `max_frames` leaves the status ok and the remaining bytes unexamined.
    while (result.frames < max_frames) {
        const ReadResult got = reader.read_frame(planes, frame);
        if (got == ReadResult::kEnd) break;
        if (got == ReadResult::kError) {
            // `frames` keeps the number of whole frames that came before the failure.
            result.status = Status::failure(reader.error());
            break;
        }
        ++result.frames;
    }
    return result;
}

// --- writers --------------------------------------------------------------------------------

namespace {

// Appends behind whatever the list holds, which lets the FRAME line go first. `planes` must have
// at least plane_count() entries.
void add_planes(std::vector<ConstByteRange>& ranges, const Format& format,
                std::span<const ConstPlaneRef> planes) {
    for (int p = 0; p < format.plane_count(); ++p) {
        const PlaneSize size = format.plane(p);
        const ConstPlaneRef plane = planes[static_cast<size_t>(p)];
        for (int row = 0; row < size.height; ++row)
            add_range(ranges, ConstByteRange{plane.data + row * plane.stride,
                                             static_cast<size_t>(size.width)});
    }
}

}  // namespace

Status Y4mWriter::write_header() {
    // Separate from write_frame(), which does not check for it: the caller writes the header once
    // before the first frame, or leaves it out as --no-header does.
    const std::string line = format_stream_header(header_);
    if (!sink_.write(reinterpret_cast<const uint8_t*>(line.data()), line.size()))
        return Status::failure("write failed");
    return {};
}

Status Y4mWriter::write_frame(const FrameHeader& header, std::span<const ConstPlaneRef> planes) {
    line_ = format_frame_header(header);
    // The list points into `line_`, which must stay unchanged until the write returns. Line and
    // samples go to the sink in one call, so they can leave in a single writev if the ranges fit.
    ranges_.assign(1, ConstByteRange{reinterpret_cast<const uint8_t*>(line_.data()), line_.size()});
    add_planes(ranges_, header_.format, planes);
    if (!sink_.write_ranges(ranges_)) return Status::failure("write failed");
    return {};
}

// Raw video has no place for a frame header, so the parameter is ignored and only the samples go
// out, plane after plane.
Status RawWriter::write_frame(const FrameHeader&, std::span<const ConstPlaneRef> planes) {
    ranges_.clear();
    add_planes(ranges_, format_, planes);
    if (!sink_.write_ranges(ranges_)) return Status::failure("write failed");
    return {};
}

}  // namespace y4m
