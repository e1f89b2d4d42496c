// SPDX-License-Identifier: BSD-2-Clause
// y4m_test.cpp: the stream reader and writer: round trips, header parsing, every error path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "frame_buffer.h"
#include "y4m.h"

namespace {

// Tests the y4m stream code from single lines up to whole files. Header tests parse text into a
// StreamHeader or FrameHeader, check the fields and format them back. Round-trip tests build bytes
// with make_stream, pass them through a reader and a writer that share one set of planes, and
// compare output with input. Damaged streams go to y4m::scan, whose frame count and error text are
// checked, and headerless samples go to RawReader. In the round trips the header has to be read
// first, because it supplies both the writer's header and the plane sizes.
std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A stream of `frames` frames whose sample at byte i of frame f is (i * 7 + f * 13) mod 256.
std::string make_stream(const std::string& header, const y4m::Format& format, int frames,
                        const std::string& frame_line = "FRAME") {
    // The header comes without its line end, so the same text can also be given to
    // parse_stream_header, which takes a bare line.
    std::string out = header + "\n";
    for (int f = 0; f < frames; ++f) {
        out += frame_line + "\n";
        // Byte 40 of frame 1 is (280 + 13) & 0xff = 37. As 7 is odd, 256 successive bytes all
        // differ, and the step of 13 sets neighbouring frames apart, so a shifted row or a
        // repeated frame shows up in a byte comparison.
        for (size_t i = 0; i < format.frame_bytes(); ++i)
            out += static_cast<char>((i * 7 + static_cast<size_t>(f) * 13) & 0xff);
    }
    return out;
}

// Owns one tightly packed buffer per plane and offers two views of them: refs for a reader to fill
// and const_refs for a writer to take from. Both views point at the same bytes, so a frame just
// read can be written without a copy. Copying a Planes would leave the copy's refs pointing into
// the original's buffers.
struct Planes {
    explicit Planes(const y4m::Format& layout) {
        for (int p = 0; p < layout.plane_count(); ++p) {
            const auto size = layout.plane(p);
            // Growing the outer vector moves the inner ones, which keeps their heap buffers in
            // place, so pointers taken for earlier planes stay valid.
            storage.emplace_back(static_cast<size_t>(size.width) * size.height);
            // The second value is the distance between rows; here it equals the width, so there is
            // no padding.
            refs.push_back({storage.back().data(), size.width});
            const_refs.push_back({storage.back().data(), size.width});
        }
    }
    std::vector<std::vector<uint8_t>> storage;
    std::vector<y4m::PlaneRef> refs;
    std::vector<y4m::ConstPlaneRef> const_refs;
};

TEST(Y4mFormat, PlaneSizesRoundChromaUp) {
    struct Case {
        y4m::Chroma chroma;
        int width, height;
        y4m::PlaneSize chroma_size;
        size_t frame_bytes;
    };
    // With 7x5 both halvings have a remainder: 4:2:0 chroma is 4x3, so a frame takes 35 + 2 * 12 =
    // 59 bytes, and rounding down would give 3x2. Mono expects a 0x0 plane 1, so asking for a
    // chroma plane has to work there too.
    const Case cases[] = {
        {y4m::Chroma::k420, 720, 576, {360, 288}, 720 * 576 * 3 / 2},
        {y4m::Chroma::k420, 7, 5, {4, 3}, 35 + 2 * 12},
        {y4m::Chroma::k422, 7, 5, {4, 5}, 35 + 2 * 20},
        {y4m::Chroma::k444, 7, 5, {7, 5}, 35 * 3},
        {y4m::Chroma::kMono, 7, 5, {0, 0}, 35},
    };
    for (const Case& c : cases) {
        const y4m::Format format{c.width, c.height, c.chroma};
        // Only plane 1 is looked at directly; the size of plane 2 is covered by the total in
        // frame_bytes.
        EXPECT_EQ(format.plane(1).width, c.chroma_size.width) << c.width << "x" << c.height;
        EXPECT_EQ(format.plane(1).height, c.chroma_size.height) << c.width << "x" << c.height;
        EXPECT_EQ(format.frame_bytes(), c.frame_bytes) << c.width << "x" << c.height;
    }
}

TEST(Y4mHeader, UnderstoodFieldsAndKeptParameters) {
    struct Case {
        std::string line;
        y4m::Chroma chroma;
        y4m::Interlace interlace;
        int64_t rate_num, rate_den;
    };
    const Case cases[] = {
        {"YUV4MPEG2 W720 H576 F25:1 It A16:15 C420paldv", y4m::Chroma::k420,
         y4m::Interlace::kTopFirst, 25, 1},
        {"YUV4MPEG2 W720 H480 F30000:1001 Ib C420mpeg2", y4m::Chroma::k420,
         y4m::Interlace::kBottomFirst, 30000, 1001},
        {"YUV4MPEG2 W8 H8 Ip C422", y4m::Chroma::k422, y4m::Interlace::kProgressive, 0, 0},
        {"YUV4MPEG2 W8 H8 Im C444 XYSCSS=444", y4m::Chroma::k444, y4m::Interlace::kMixed, 0, 0},
        {"YUV4MPEG2 W8 H8 I? Cmono", y4m::Chroma::kMono, y4m::Interlace::kUnknown, 0, 0},
        {"YUV4MPEG2 W8 H8 Ix C420", y4m::Chroma::k420, y4m::Interlace::kUnknown, 0, 0},
        {"YUV4MPEG2  W8   H8 ", y4m::Chroma::k420, y4m::Interlace::kUnknown, 0, 0},
    };
    for (const Case& c : cases) {
        y4m::StreamHeader header;
        ASSERT_TRUE(y4m::parse_stream_header(c.line, header).ok()) << c.line;
        // The comparison yields 0 or 1, so the expected width is 8, or 8 + 712 = 720 for the lines
        // that contain W720.
        EXPECT_EQ(header.format.width, 8 + (c.line.find("W720") != std::string::npos) * 712);
        EXPECT_EQ(header.format.chroma, c.chroma) << c.line;
        EXPECT_EQ(header.interlace, c.interlace) << c.line;
        EXPECT_EQ(header.rate.num, c.rate_num) << c.line;
        EXPECT_EQ(header.rate.den, c.rate_den) << c.line;
    }
    // Unknown and comment parameters survive in order, so a writer reproduces them.
    y4m::StreamHeader header;
    // C422 is understood and the X and Z parameters are not, yet they all have to come back in the
    // order in which they were given.
    ASSERT_TRUE(
        y4m::parse_stream_header("YUV4MPEG2 W8 H4 A10:11 XCOLORRANGE=FULL Zq C422", header).ok());
    EXPECT_EQ(y4m::format_stream_header(header),
              "YUV4MPEG2 W8 H4 A10:11 XCOLORRANGE=FULL Zq C422\n");
}

TEST(Y4mHeader, RejectsWhatCannotBeRead) {
    // Several rows sit just past a limit: 16385 is one more than the 16384 that
    // ScanOfAHugeClaimStaysSmall relies on being accepted, and 2147483648 is 2^31, one more than a
    // 32-bit int holds. The twenty-digit width overflows 64 bits as well, so the number parser has
    // to notice overflow and not wrap round to a plausible size.
    const char* bad[] = {
        "",
        "YUV4MPEG W8 H8",
        "YUV4MPEG2W8 H8",
        "YUV4MPEG2 W8",
        "YUV4MPEG2 H8",
        "YUV4MPEG2 W0 H8",
        "YUV4MPEG2 W8 H-8",
        "YUV4MPEG2 W8x H8",
        "YUV4MPEG2 W16385 H8",
        "YUV4MPEG2 W99999999999999999999 H8",
        "YUV4MPEG2 W8 H8 F25",
        "YUV4MPEG2 W8 H8 F25:0",
        "YUV4MPEG2 W8 H8 F2147483648:1",  // beyond what other readers keep in an int
        "YUV4MPEG2 W8 H8 F1:2147483648",
        "YUV4MPEG2 W8 H8 Fa:b",
        "YUV4MPEG2 W8 H8 C420p10",
        "YUV4MPEG2 W8 H8 C444alpha",
        "YUV4MPEG2 W8 H8 C411",
        // A tag given twice: which value holds is unclear.
        "YUV4MPEG2 W8 H8 Ip It",
        "YUV4MPEG2 W16 W32 H8",
        "YUV4MPEG2 W8 H8 C420 C420",
        "YUV4MPEG2 W8 H8 A1:1 F25:1 A1:1",
    };
    for (const char* line : bad) {
        y4m::StreamHeader header;
        const y4m::Status status = y4m::parse_stream_header(line, header);
        EXPECT_FALSE(status.ok()) << line;
        // Messages have to fit on one line, whatever the rejected input was.
        EXPECT_EQ(status.error.find('\n'), std::string::npos) << "one line: " << status.error;
    }
}

TEST(Y4mFrameHeader, ParametersAndFieldOrderOfMixedStreams) {
    struct Case {
        std::string line;
        bool ok;
        y4m::Interlace interlace;
        size_t params;
    };
    const Case cases[] = {
        {"FRAME", true, y4m::Interlace::kUnknown, 0},
        {"FRAME Itpi", true, y4m::Interlace::kTopFirst, 1},
        {"FRAME IBpi Xfoo", true, y4m::Interlace::kBottomFirst, 2},
        {"FRAME I2pp", true, y4m::Interlace::kProgressive, 1},
        {"FRAME I?", true, y4m::Interlace::kUnknown, 1},
        {"FRAME Xa Xb", true, y4m::Interlace::kUnknown, 2},
        {"FRAME It Ib", false, y4m::Interlace::kUnknown, 0},
        {"FRAMES", false, y4m::Interlace::kUnknown, 0},
        {"FRAM", false, y4m::Interlace::kUnknown, 0},
        {"frame", false, y4m::Interlace::kUnknown, 0},
    };
    for (const Case& c : cases) {
        y4m::FrameHeader header;
        EXPECT_EQ(y4m::parse_frame_header(c.line, header).ok(), c.ok) << c.line;
        // A refused line has no result to compare, so the interlace and params given in the false
        // rows are fillers.
        if (!c.ok) continue;
        EXPECT_EQ(header.interlace, c.interlace) << c.line;
        EXPECT_EQ(header.params.size(), c.params) << c.line;
        EXPECT_EQ(y4m::format_frame_header(header), c.line + "\n");
    }
}

// A CRLF line end is a line end: the '\r' is no part of the last tag, and is not written back.
TEST(Y4mHeader, CrlfLineEndsAreLineEnds) {
    // The same header object is parsed into several times. The Q16 check below passes only if each
    // parse replaces what the one before left, since F25:1 or C422 would otherwise turn up in the
    // written line.
    y4m::StreamHeader header;
    ASSERT_TRUE(y4m::parse_stream_header("YUV4MPEG2 W8 H4 F25:1 Ib\r", header).ok());
    EXPECT_EQ(header.interlace, y4m::Interlace::kBottomFirst);
    EXPECT_EQ(y4m::format_stream_header(header), "YUV4MPEG2 W8 H4 F25:1 Ib\n");
    ASSERT_TRUE(y4m::parse_stream_header("YUV4MPEG2 W8 H4 C422\r", header).ok());
    EXPECT_EQ(header.format.chroma, y4m::Chroma::k422);
    y4m::FrameHeader frame;
    ASSERT_TRUE(y4m::parse_frame_header("FRAME\r", frame).ok());
    EXPECT_TRUE(frame.params.empty());
    ASSERT_TRUE(y4m::parse_frame_header("FRAME Ib\r", frame).ok());
    EXPECT_EQ(frame.interlace, y4m::Interlace::kBottomFirst);
    EXPECT_EQ(y4m::format_frame_header(frame), "FRAME Ib\n");
    // Several: none is part of the last value, which is written back as it reads back.
    ASSERT_TRUE(y4m::parse_stream_header("YUV4MPEG2 W3 H3 Q16\r\r\r", header).ok());
    const std::string written = y4m::format_stream_header(header);
    EXPECT_EQ(written, "YUV4MPEG2 W3 H3 Q16\n");
    y4m::StreamHeader reread;
    // The writer ends the line with '\n' and the parser wants the line without it, so the last
    // character is cut off.
    ASSERT_TRUE(y4m::parse_stream_header(written.substr(0, written.size() - 1), reread).ok());
    EXPECT_EQ(y4m::format_stream_header(reread), written);
    // Anywhere else a carriage return is refused: a last value could end in one.
    EXPECT_FALSE(y4m::parse_stream_header("YUV4MPEG2 W3 H3 Q16\r \r", header).ok());
    // This '\r' is followed by a space and another parameter, so it is not part of the line end.
    EXPECT_FALSE(y4m::parse_frame_header("FRAME X1\r Ib", frame).ok());
}

// Reading a stream and writing it back gives the same bytes, for every layout.
TEST(Y4mStream, RoundTripIsByteExact) {
    // The odd sizes make chroma planes round up, so a reader and writer that disagreed with
    // frame_bytes would lose their place in the stream.
    const std::string headers[] = {
        "YUV4MPEG2 W7 H5 F25:1 It A1:1 C420jpeg",
        "YUV4MPEG2 W16 H6 F50:1 Ib C422 XCOMMENT",
        "YUV4MPEG2 W3 H2 Ip C444",
        "YUV4MPEG2 W5 H3 Cmono",
        "YUV4MPEG2 W9 H7",  // no colour tag: 4:2:0
    };
    for (const std::string& header_line : headers) {
        y4m::StreamHeader parsed;
        ASSERT_TRUE(y4m::parse_stream_header(header_line, parsed).ok());
        // Three frames with a parameter are followed by one without. As the FrameHeader is reused
        // between reads, a parameter left over from frame 2 would appear in the fourth FRAME line
        // and break the byte comparison.
        const std::string input =
            make_stream(header_line, parsed.format, 3, "FRAME Ixyz") + "FRAME\n";
        // The last frame has a plain FRAME line; append its samples.
        std::string stream = input + std::string(parsed.format.frame_bytes(), '\x5a');
        const std::vector<uint8_t> bytes = bytes_of(stream);

        y4m::MemorySource source(bytes);
        y4m::Y4mReader reader(source);
        y4m::StreamHeader header;
        ASSERT_TRUE(reader.read_header(header).ok()) << header_line;
        y4m::MemorySink sink;
        // The writer gets the header that was parsed, not the original text, so the final
        // comparison covers header parsing and formatting as well.
        y4m::Y4mWriter writer(sink, header);
        ASSERT_TRUE(writer.write_header().ok());
        Planes planes(header.format);
        y4m::FrameHeader frame;
        int frames = 0;
        y4m::ReadResult got;
        // The loop stops on the end of the stream and on an error alike; got is kept so that the
        // check after it can tell the two apart.
        while ((got = reader.read_frame(planes.refs, frame)) == y4m::ReadResult::kFrame) {
            ASSERT_TRUE(writer.write_frame(frame, planes.const_refs).ok());
            ++frames;
        }
        EXPECT_EQ(got, y4m::ReadResult::kEnd) << reader.error();
        EXPECT_EQ(frames, 4) << header_line;
        EXPECT_EQ(sink.bytes(), bytes) << header_line;
        // scan has to reach the same count of 3 + 1 frames by itself, without planes from the
        // caller.
        EXPECT_EQ(y4m::scan(bytes).frames, 4u);
    }
}

// Through descriptors: frames read straight into packed or padded planes (readv of whole
// planes or of rows, past the source's own buffer) from a file or from a pipe that delivers a
// few hundred bytes at a time, and written back (writev), give the stream byte for byte; the
// source's position follows what was read.
TEST(Y4mStream, DescriptorReadsAndWritesAreByteExact) {
    // Widths 48 and 1920 are multiples of 16 and the others are not, which gives planes with and
    // without a gap between rows even when no padding is asked for.
    const std::string headers[] = {
        "YUV4MPEG2 W7 H5 F25:1 It C420jpeg",
        "YUV4MPEG2 W17 H9 C422",
        "YUV4MPEG2 W48 H40 C420",
        "YUV4MPEG2 W722 H6 C444",
        "YUV4MPEG2 W33 H3 Cmono",
        "YUV4MPEG2 W1920 H40 C420 XLONG",
    };
    for (const std::string& header_line : headers)
        for (bool padded : {false, true})
            for (bool through_pipe : {false, true}) {
                y4m::StreamHeader parsed;
                ASSERT_TRUE(y4m::parse_stream_header(header_line, parsed).ok());
                const std::string stream = make_stream(header_line, parsed.format, 3, "FRAME Ixyz");
                const std::string what = header_line + (padded ? ", padded" : ", packed") +
                                         (through_pipe ? ", pipe" : ", file");
                std::FILE* in = nullptr;
                std::thread feeder;
                int fds[2] = {-1, -1};
                // The stream is fed from a second thread because a pipe holds only a limited
                // amount. The 1920x40 case has 3 * 115200 sample bytes, and writing them all
                // before the first read would block for good.
                if (through_pipe) {
                    ASSERT_EQ(pipe(fds), 0);
                    in = fdopen(fds[0], "rb");
                    feeder = std::thread([&] {
                        // Pieces of 777 bytes cut FRAME lines and rows at changing places, so the
                        // reader has to carry on after short reads. The last piece is whatever
                        // remains.
                        for (size_t at = 0; at < stream.size(); at += 777)
                            if (::write(fds[1], stream.data() + at,
                                        std::min<size_t>(777, stream.size() - at)) < 0)
                                break;
                        // Closing the write end is what gives the reader its end of file; without
                        // it the last read_frame would wait for ever and never return kEnd.
                        close(fds[1]);
                    });
                } else {
                    in = std::tmpfile();
                    ASSERT_EQ(std::fwrite(stream.data(), 1, stream.size(), in), stream.size());
                    std::rewind(in);
                }
                std::FILE* out = std::tmpfile();
                ASSERT_NE(in, nullptr);
                ASSERT_NE(out, nullptr);
                {
                    // The inner scope ends the source, sink, reader and writer before their files
                    // are rewound, read back or closed below.
                    y4m::FileSource source(in);
                    y4m::FileSink sink(out);
                    y4m::Y4mReader reader(source);
                    y4m::StreamHeader header;
                    ASSERT_TRUE(reader.read_header(header).ok()) << what;
                    y4m::Y4mWriter writer(sink, header);
                    ASSERT_TRUE(writer.write_header().ok()) << what;
                    tool::Frame frame(header.format, padded);
                    // Checks that the buffer really has the layout the case is meant to exercise:
                    // an unpadded frame of width 48 is packed, one of width 17 is not.
                    EXPECT_EQ(frame.plane(0).packed(), !padded && header.format.width % 16 == 0)
                        << what;
                    y4m::FrameHeader frame_header;
                    int frames = 0;
                    y4m::ReadResult got;
                    while ((got = reader.read_frame(frame.refs(), frame_header)) ==
                           y4m::ReadResult::kFrame) {
                        const auto planes = frame.const_refs();
                        ASSERT_TRUE(writer.write_frame(frame_header, planes).ok()) << what;
                        ++frames;
                    }
                    EXPECT_EQ(got, y4m::ReadResult::kEnd) << what << ": " << reader.error();
                    EXPECT_EQ(frames, 3) << what;
                    EXPECT_EQ(source.position(), static_cast<long long>(stream.size())) << what;
                }
                // Joined before the read end is closed, since a write to a pipe without a reader
                // raises SIGPIPE. A std::thread destroyed while still joinable would end the
                // program.
                if (feeder.joinable()) feeder.join();
                // In the pipe case this also closes fds[0], which fdopen handed over to the FILE.
                std::fclose(in);
                // The buffer is one byte longer than the expected stream, so a surplus byte in the
                // output is read too and makes the comparison fail. The resize then cuts it to
                // what was actually read, which shows output that is too short.
                std::string written(stream.size() + 1, '\0');
                std::rewind(out);
                written.resize(std::fread(written.data(), 1, written.size(), out));
                std::fclose(out);
                // A failure prints only the case's description, not two long binary strings.
                EXPECT_TRUE(written == stream) << what;
            }
}

// Truncations and garbage after the header: an error naming the frame, never a crash.
TEST(Y4mStream, BrokenStreamsNameTheFrame) {
    const y4m::Format format{8, 4, y4m::Chroma::k420};
    const std::string good = make_stream("YUV4MPEG2 W8 H4 C420", format, 3);
    const size_t header_size = std::string("YUV4MPEG2 W8 H4 C420\n").size();
    // The 6 is the length of "FRAME\n". Samples take 32 + 2 * 8 = 48 bytes, so a frame is 54 bytes
    // and starts at 21 + 54 * f.
    const size_t frame_size = 6 + format.frame_bytes();
    struct Case {
        std::string name;
        std::string stream;
        size_t frames;              // frames read before the error
        std::string error_excerpt;  // empty: no error expected
    };
    // The cut in frame 1 keeps 10 bytes of it, its 6-byte line and 4 samples; the cut in frame 2
    // keeps only "FRA". The binary row gives its length, 16 header bytes and 3 of garbage, and the
    // endless line never gets a '\n', so only the length limit can stop it.
    const Case cases[] = {
        {"whole", good, 3, ""},
        {"header only", good.substr(0, header_size), 0, ""},
        {"cut in frame 1 samples", good.substr(0, header_size + frame_size + 10), 1,
         "frame 1: truncated"},
        {"cut in frame 2 line", good.substr(0, header_size + 2 * frame_size + 3), 2,
         "frame 2: truncated FRAME line"},
        {"cut in header", good.substr(0, 10), 0, "truncated stream header"},
        {"garbage after frame 0", good.substr(0, header_size + frame_size) + "JUNK\n", 1,
         "frame 1: expected a FRAME line"},
        {"binary garbage", std::string("YUV4MPEG2 W8 H4\n\x01\x02\xff", 19), 0,
         "frame 0: truncated FRAME"},
        {"endless line", "YUV4MPEG2 W8 H4 X" + std::string(y4m::kMaxLineLength, 'a'), 0,
         "longer than"},
        {"empty", "", 0, "empty input"},
    };
    for (const Case& c : cases) {
        const y4m::ScanResult result = y4m::scan(bytes_of(c.stream));
        EXPECT_EQ(result.frames, c.frames) << c.name;
        if (c.error_excerpt.empty()) {
            EXPECT_TRUE(result.status.ok()) << c.name << ": " << result.status.error;
        } else {
            EXPECT_NE(result.status.error.find(c.error_excerpt), std::string::npos)
                << c.name << ": " << result.status.error;
        }
    }
}

// A header that claims a huge frame costs nothing until its samples arrive.
TEST(Y4mStream, ScanOfAHugeClaimStaysSmall) {
    // The header claims 16384 * 16384 * 3 = 805306368 bytes a frame and two arrive. The message
    // has to report those two.
    const y4m::ScanResult result = y4m::scan(bytes_of("YUV4MPEG2 W16384 H16384 C444\nFRAME\nab"));
    EXPECT_NE(result.status.error.find("frame 0: truncated: 2 of"), std::string::npos)
        << result.status.error;
}

TEST(RawStream, WholeFramesThenCleanEndOrTruncation) {
    const y4m::Format format{5, 3, y4m::Chroma::k420};  // 15 + 2 * 6 = 27 bytes a frame
    ASSERT_EQ(format.frame_bytes(), 27u);
    // Length 40 is one frame and 13 bytes, so frame 0 is read and the error names frame 1; length
    // 1 fails at frame 0. Zero bytes are a stream of no frames, not an error.
    for (size_t length : {size_t{0}, size_t{27}, size_t{54}, size_t{1}, size_t{40}}) {
        const std::vector<uint8_t> bytes(length, 0x42);
        y4m::MemorySource source(bytes);
        y4m::RawReader reader(source, format);
        Planes planes(format);
        y4m::FrameHeader frame;
        size_t frames = 0;
        y4m::ReadResult got;
        while ((got = reader.read_frame(planes.refs, frame)) == y4m::ReadResult::kFrame) ++frames;
        EXPECT_EQ(frames, length / 27) << length;
        if (length % 27 == 0) {
            EXPECT_EQ(got, y4m::ReadResult::kEnd) << length;
        } else {
            EXPECT_EQ(got, y4m::ReadResult::kError) << length;
            // rfind with position 0 can match only at the start, so this checks that the message
            // begins with the frame number.
            EXPECT_EQ(reader.error().rfind("frame " + std::to_string(frames) + ": truncated", 0),
                      0u)
                << reader.error();
        }
    }
}

// Editing a parameter that exists keeps its place in the line, as It becomes Ip before C422; one
// that is new, such as A, goes to the end.
TEST(Y4mHeader, MadeAndEditedHeaders) {
    y4m::StreamHeader header =
        y4m::make_header({7, 5, y4m::Chroma::k422}, y4m::Interlace::kTopFirst, {25, 1});
    EXPECT_EQ(y4m::format_stream_header(header), "YUV4MPEG2 W7 H5 F25:1 It C422\n");
    y4m::set_param(header.params, 'I', "p");
    y4m::set_param(header.params, 'A', "1:1");
    EXPECT_EQ(y4m::format_stream_header(header), "YUV4MPEG2 W7 H5 F25:1 Ip C422 A1:1\n");
}

}  // namespace
