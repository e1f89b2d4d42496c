// SPDX-License-Identifier: BSD-2-Clause
// segment_test.cpp: a stream cut into segments (--start, --frames), each run separately and
// joined (--no-header after the first), gives the whole run's output byte for byte: every
// method, both rates, a top-field-first, a mixed and a raw stream; what a segment refuses and
// what it says past the end; --count-frames.
#include <algorithm>
#include <string>
#include <vector>

#include "deinterlace.h"
#include "deinterlace_host.h"
#include "tool_runner.h"

namespace {

using namespace runner;
using plain::make_sequence;

constexpr int kFrames = 29;  // odd: the pair methods' last frame is paired with itself
const std::string kFrameRecordHeader = "FRAME";

// One input stream and how the tool is told to read it.
struct StreamCase {
    std::string name;
    std::string file;          // in the test directory
    std::string options;       // --keep, --size
    std::vector<bool> passes;  // frames passed through unchanged (take no part in pairing)
    bool raw = false;
};

// The host table's methods of one role, in its order.
std::vector<int32_t> methods_with_role(DeintHostRole role) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < deint_host_method_count(); ++i)
        if (deint_host_method_at(i)->role == role) out.push_back(deint_host_method_at(i)->id);
    return out;
}

// The first method of each role: one that needs nothing, one that reads a reference, a pair.
std::vector<int32_t> one_method_of_each_role() {
    std::vector<int32_t> out;
    for (const DeintHostRole role :
         {DEINT_HOST_ROLE_ALONE, DEINT_HOST_ROLE_REFERENCE, DEINT_HOST_ROLE_PAIR})
        out.push_back(methods_with_role(role).at(0));
    return out;
}

// Where a segment may start: anywhere, but for a pair method not on the second frame of a pair.
// The pairs of the whole run, plainly: each frame that is deinterlaced opens a pair or closes
// the one open; a frame that passes through leaves an open pair's first frame alone.
std::vector<bool> valid_starts(int32_t method, const std::vector<bool>& passes) {
    std::vector<bool> valid(passes.size(), true);
    if (deint_host_role(method) != DEINT_HOST_ROLE_PAIR) return valid;
    bool open = false;
    for (size_t k = 0; k < passes.size(); ++k) {
        valid[k] = !open || passes[k];
        open = !passes[k] && !open;
    }
    return valid;
}

// Segment starts: 0, then each wanted cut moved on to the next valid start.
std::vector<int> cuts_for(const std::vector<bool>& valid) {
    std::vector<int> cuts = {0};
    for (int want : {1, 2, 9, 10, 17, 28}) {
        int at = std::max(want, cuts.back() + 1);
        while (at < kFrames && !valid[static_cast<size_t>(at)]) ++at;
        if (at < kFrames) cuts.push_back(at);
    }
    return cuts;
}

// Where two byte strings first differ, as "byte B (output frame F)".
std::string first_difference(const std::string& got, const std::string& want, size_t header,
                             size_t frame_bytes) {
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return "byte " + std::to_string(at) + " (output frame " +
           std::to_string(at < header ? 0 : (at - header) / frame_bytes + 1) + ") of " +
           std::to_string(want.size()) + ", got " + std::to_string(got.size()) + " bytes";
}

class Segments : public ToolTest {
protected:
    // The three streams: top field first, mixed (It, Ib and progressive frames, in runs that
    // shift the pairs) read as tagged and deinterlacing every frame, and raw.
    std::vector<StreamCase> make_streams() {
        const std::vector<plain::Plain> frames = make_sequence(kFrames, 20);
        write_file(path("tff.y4m"), to_y4m(frames, "YUV4MPEG2 W48 H40 F25:1 It A1:1 C420jpeg"));
        // Progressive frames after a whole pair shift the pairs by one; after the first frame of
        // a pair they leave it alone (paired with a copy of itself).
        const std::string order = "tbpttbptbbpptbtpbbtpppbttbtbt";
        static_assert(sizeof "tbpttbptbbpptbtpbbtpppbttbtbt" - 1 == kFrames);
        std::vector<std::string> tags;
        std::vector<bool> progressive;
        for (const char c : order) {
            tags.push_back(c == 't' ? "FRAME Itii" : c == 'b' ? "FRAME Ibii" : "FRAME I1pp");
            progressive.push_back(c == 'p');
        }
        write_file(path("mixed.y4m"),
                   to_y4m_tagged(frames, "YUV4MPEG2 W48 H40 F30000:1001 Im", tags));
        write_file(path("raw.yuv"), to_raw(frames));
        const std::vector<bool> none(kFrames, false);
        return {
            {"It", "tff.y4m", "", none},
            {"mixed, --keep auto", "mixed.y4m", "--keep auto", progressive},
            {"mixed, --keep per-frame", "mixed.y4m", "--keep per-frame", none},
            {"raw", "raw.yuv", "--size 48x40", none, true},
        };
    }
};

TEST_F(Segments, JoinedSegmentsEqualTheWholeRun) {
    const auto& methods = plain::kAllMethods;
    const size_t frame_bytes = plain::kWidth * plain::kHeight * 3 / 2;
    for (const StreamCase& stream : make_streams())
        for (const int32_t method : methods)
            for (const std::string rate : {"frame", "field"}) {
                const std::string common = "-q -m " + std::to_string(method) + " --rate " + rate +
                                           " " + stream.options + " ";
                const std::string what =
                    stream.name + ", method " + std::to_string(method) + ", --rate " + rate;
                const Result whole = run(common + stream.file + " whole.out");
                ASSERT_EQ(whole.code, 0) << what << ": " << whole.err;
                const std::string want = read_file(path("whole.out"));

                const std::vector<int> cuts = cuts_for(valid_starts(method, stream.passes));
                std::string joined, plan;
                for (size_t j = 0; j < cuts.size(); ++j) {
                    const int start = cuts[j];
                    // The last segment asks for more frames than are left.
                    const int count = j + 1 < cuts.size() ? cuts[j + 1] - start : 100;
                    std::string args = common + "--start " + std::to_string(start) + " --frames " +
                                       std::to_string(count);
                    if (j > 0) args += " --no-header";  // raw output has none anyway
                    // One segment comes through a pipe: skipped frames are read, not sought.
                    const bool piped = j == 3;
                    plan += " [" + std::to_string(start) + "+" + std::to_string(count) +
                            (piped ? " piped]" : "]");
                    const Result r =
                        piped ? run(args + " - part.out", "", "cat " + stream.file + " |")
                              : run(args + " " + stream.file + " part.out");
                    ASSERT_EQ(r.code, 0) << what << ", segment" << plan << ": " << r.err;
                    joined += read_file(path("part.out"));
                }
                const size_t header = stream.raw ? 0 : want.find('\n') + 1;
                const size_t record =
                    frame_bytes + (stream.raw ? 0 : kFrameRecordHeader.size() + 1);
                EXPECT_TRUE(joined == want)
                    << what << ", segments" << plan << ": joined output differs from the whole "
                    << "run at " << first_difference(joined, want, header, record);
            }
}

// Any segment, also one that ends on the first frame of a pair (its partner is read and not
// written), is the whole run's output for its frames: at frame rate, one output frame each.
TEST_F(Segments, EverySegmentIsASliceOfTheWholeRun) {
    const size_t record = plain::kWidth * plain::kHeight * 3 / 2 + kFrameRecordHeader.size() + 1;
    std::vector<StreamCase> streams = make_streams();
    streams.resize(2);  // It, and mixed with progressive frames
    for (const StreamCase& stream : streams)
        for (const int32_t method : one_method_of_each_role()) {
            const std::string common =
                "-q -m " + std::to_string(method) + " " + stream.options + " ";
            ASSERT_EQ(run(common + stream.file + " whole.y4m").code, 0);
            const std::string whole = read_file(path("whole.y4m"));
            const size_t header = whole.find('\n') + 1;
            ASSERT_EQ(whole.size(), header + kFrames * record);
            const std::vector<bool> valid = valid_starts(method, stream.passes);
            for (int start = 0; start < kFrames; ++start) {
                if (!valid[static_cast<size_t>(start)]) continue;
                for (const int count : {1, 3}) {
                    const std::string args = "--start " + std::to_string(start) + " --frames " +
                                             std::to_string(count) + " --no-header";
                    const Result r = run(common + args + " " + stream.file + " part.y4m");
                    const std::string what =
                        stream.name + ", method " + std::to_string(method) + ", " + args;
                    ASSERT_EQ(r.code, 0) << what << ": " << r.err;
                    const int end = std::min(start + count, kFrames);
                    EXPECT_TRUE(read_file(path("part.y4m")) ==
                                whole.substr(header + static_cast<size_t>(start) * record,
                                             static_cast<size_t>(end - start) * record))
                        << what;
                }
            }
        }
}

// The frames around a segment matter: a segment taken as a stream of its own (no reference
// before it, a pair cut apart) gives other output, so the test above sees a wrong neighbour.
TEST_F(Segments, SegmentsAloneWouldDiffer) {
    const std::vector<plain::Plain> frames = make_sequence(kFrames, 20);
    const std::string header = "YUV4MPEG2 W48 H40 F25:1 It";
    write_file(path("in.y4m"), to_y4m(frames, header));
    // Frames 9 to 16 as a stream, and frames 9 to 15 for the pairs (ending on a pair's first).
    const std::vector<plain::Plain> alone(frames.begin() + 9, frames.begin() + 17);
    write_file(path("alone.y4m"), to_y4m(alone, header));
    write_file(path("alone7.y4m"), to_y4m({alone.begin(), alone.end() - 1}, header));
    for (const int32_t method : methods_with_role(DEINT_HOST_ROLE_REFERENCE)) {
        const std::string m = "-q -m " + std::to_string(method);
        ASSERT_EQ(run(m + " --start 9 --frames 8 in.y4m part.y4m").code, 0);
        ASSERT_EQ(run(m + " alone.y4m naive.y4m").code, 0);
        EXPECT_NE(read_file(path("part.y4m")), read_file(path("naive.y4m"))) << method;
    }
    for (const int32_t method : methods_with_role(DEINT_HOST_ROLE_PAIR)) {
        const std::string m = "-q -m " + std::to_string(method);
        ASSERT_EQ(run(m + " --start 10 --frames 7 in.y4m part.y4m").code, 0);
        ASSERT_EQ(run(m + " alone7.y4m naive.y4m").code, 0);
        EXPECT_NE(read_file(path("part.y4m")), read_file(path("naive.y4m"))) << method;
    }
}

TEST_F(Segments, StartInsideAPairIsRefused) {
    for (const StreamCase& stream : make_streams())
        for (const int32_t method : methods_with_role(DEINT_HOST_ROLE_PAIR)) {
            const std::vector<bool> valid = valid_starts(method, stream.passes);
            const auto bad = std::find(valid.begin(), valid.end(), false);
            ASSERT_NE(bad, valid.end()) << stream.name;
            const int start = static_cast<int>(bad - valid.begin());
            std::filesystem::remove(path("out.y4m"));
            const Result r =
                run("-m " + std::to_string(method) + " " + stream.options + " --start " +
                    std::to_string(start) + " " + stream.file + " out.y4m");
            const std::string what = stream.name + ", method " + std::to_string(method);
            EXPECT_EQ(r.code, 2) << what << ": " << r.err;
            EXPECT_EQ(r.err, "deinterlace: --start " + std::to_string(start) +
                                 " splits a pair: method " + std::to_string(method) +
                                 " deinterlaces input frames " + std::to_string(start - 1) +
                                 " and " + std::to_string(start) + " together; start at " +
                                 std::to_string(start - 1) + " or " + std::to_string(start + 1) +
                                 "\n")
                << what;
            EXPECT_FALSE(std::filesystem::exists(path("out.y4m"))) << what;
        }
}

// Past the end is not an error, so that splits need not know the exact length: a start past
// the end writes the header alone, a count past the end the frames there are, each with a note.
TEST_F(Segments, PastTheEndWritesWhatThereIsWithANote) {
    const std::vector<plain::Plain> frames = make_sequence(5, 4);
    const std::string header = "YUV4MPEG2 W48 H40 F25:1 It";
    write_file(path("in.y4m"), to_y4m(frames, header));
    struct Case {
        std::string args;
        size_t frames;     // output frames
        std::string note;  // the whole of stderr
    };
    const Case cases[] = {
        {"--start 5", 0,
         "deinterlace: note: --start 5: the input has only 5 frames: no frames written\n"},
        {"--start 9 --frames 2 -m 2004", 0,
         "deinterlace: note: --start 9: the input has only 5 frames: no frames written\n"},
        {"--start 2 --frames 4 -m 2006", 3,
         "deinterlace: note: --frames 4: the input has only 5 frames: wrote input frames 2 to 4\n"},
        {"--start 3 --frames 2 -m 2004", 2, ""},
        {"--start 4 --frames 1 -m 2006", 1, ""},
        {"-q --start 7", 0, ""},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args + " in.y4m out.y4m");
        EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.err, c.note) << c.args;
        y4m::StreamHeader got_header;
        EXPECT_EQ(from_y4m(read_file(path("out.y4m")), &got_header).size(), c.frames) << c.args;
        EXPECT_EQ(got_header.interlace, y4m::Interlace::kProgressive) << c.args;
    }
    // An input without frames stays an error, whatever the start.
    write_file(path("empty.y4m"), header + "\n");
    const Result r = run("--start 3 empty.y4m out.y4m");
    EXPECT_EQ(r.code, 4) << r.err;
}

TEST_F(Segments, OptionsAndFaultsAroundSegments) {
    const std::vector<plain::Plain> frames = make_sequence(6, 5);
    const std::string good = to_y4m(frames, "YUV4MPEG2 W48 H40 F25:1 It");
    const size_t record = plain::kWidth * plain::kHeight * 3 / 2 + 6;
    const size_t header_bytes = good.find('\n') + 1;
    struct Case {
        std::string name;
        std::string args;
        std::string input;
        int code;
        std::string excerpt;
    };
    const Case cases[] = {
        {"negative start", "--start -1 in.y4m out.y4m", good, 2, "bad --start '-1'"},
        {"start not a number", "--start 2x in.y4m out.y4m", good, 2, "bad --start '2x'"},
        {"no frames", "--frames 0 in.y4m out.y4m", good, 2, "bad --frames '0'"},

        {"count with an output", "--count-frames in.y4m out.y4m", good, 2, "one name too many"},
        {"segment with demo", "--demo --start 2", good, 2, "--demo takes only"},
        // A fault in a skipped frame is still a fault: the segment cannot be placed.
        {"truncated before the start", "--start 4 in.y4m out.y4m",
         good.substr(0, header_bytes + 2 * record + 100), 4, "frame 2: truncated: 94 of 2880"},
        {"bad frame line before the start", "--start 4 in.y4m out.y4m",
         good.substr(0, header_bytes + record) + "FRAMX\n", 4, "frame 1: expected a FRAME line"},
        {"truncated in the segment", "--start 2 --frames 2 -m 2004 in.y4m out.y4m",
         good.substr(0, header_bytes + 3 * record + 10), 4, "frame 3: truncated"},
    };
    for (const Case& c : cases) {
        write_file(path("in.y4m"), c.input);
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.excerpt), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    }
    // A truncated frame after the segment is never read: the segment is whole.
    write_file(path("in.y4m"), good.substr(0, header_bytes + 4 * record + 10));
    EXPECT_EQ(run("-q --start 1 --frames 2 -m 2004 in.y4m out.y4m").code, 0);
}

TEST_F(Segments, CountFrames) {
    const std::vector<plain::Plain> frames = make_sequence(7, 6);
    const std::string good = to_y4m(frames, "YUV4MPEG2 W48 H40 F25:1 Ip");
    write_file(path("in.y4m"), good);
    write_file(path("in.yuv"), to_raw(frames));
    write_file(path("empty.y4m"), "YUV4MPEG2 W48 H40\n");
    write_file(path("cut.y4m"), good.substr(0, good.size() - 1));
    struct Case {
        std::string args;
        std::string prefix;
        int code;
        std::string out;  // the whole of stdout
        std::string err;  // in stderr
    };
    const Case cases[] = {
        {"--count-frames in.y4m", "", 0, "7\n", ""},
        {"--count-frames -", "cat in.y4m |", 0, "7\n", ""},
        {"--count-frames --size 48x40 in.yuv", "", 0, "7\n", ""},
        {"--count-frames --size 48x40 -", "cat in.yuv |", 0, "7\n", ""},
        {"--count-frames empty.y4m", "", 0, "0\n", ""},
        {"--count-frames cut.y4m", "", 4, "", "frame 6: truncated: 2879 of 2880"},
        {"--count-frames -", "cat cut.y4m |", 4, "", "frame 6: truncated: 2879 of 2880"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args, "", c.prefix);
        EXPECT_EQ(r.code, c.code) << c.prefix << c.args << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.prefix << c.args;
        if (c.err.empty())
            EXPECT_EQ(r.err, "") << c.prefix << c.args;  // no note about the progressive input
        else
            EXPECT_NE(r.err.find(c.err), std::string::npos) << c.prefix << c.args << ": " << r.err;
    }
}

}  // namespace
