// SPDX-License-Identifier: BSD-2-Clause
// stats_test.cpp: --stats rows for streams whose content fixes them (static pictures, noise,
// progressive frames, each frame's own field order), with segments, the summary line and
// failures to write; --keep per-frame through the tool against direct library calls.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "deinterlace.h"
#include "tool_runner.h"

namespace {

using namespace runner;
using plain::call_library;
using plain::Field;
using plain::make_sequence;
using plain::Plain;
using plain::same_picture;

const std::string kColumns =
    "output,input,field,rebuilt_blocks,blocks,rebuilt_percent,passed_through";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The rows of a --stats file without the column line and without their output numbers.
std::vector<std::string> rows_without_output(const std::string& csv) {
    std::vector<std::string> rows = lines_of(csv);
    EXPECT_FALSE(rows.empty());
    if (!rows.empty()) rows.erase(rows.begin());
    for (std::string& row : rows) row = row.substr(row.find(',') + 1);
    return rows;
}

class Stats : public ToolTest {};

// 48x40 luma: 19 missing lines in bands of 8 (the last band has 3) and 3 blocks of 16 columns,
// 9 blocks. A static picture keeps every block woven but those of the last band, which the
// block methods always rebuild (3 blocks, 33.33%); noise moves every block; line averaging
// rebuilds everything and method 2008 nothing.
TEST_F(Stats, RowsForKnownContent) {
    const Plain still = make_sequence(1, 30)[0];
    std::vector<Plain> noise;
    for (uint32_t k = 0; k < 4; ++k) noise.push_back(make_sequence(1, 40 + k)[0]);
    write_file(path("static.y4m"),
               to_y4m(std::vector<Plain>(4, still), "YUV4MPEG2 W48 H40 F25:1 It"));
    write_file(path("noise.y4m"), to_y4m(noise, "YUV4MPEG2 W48 H40 F25:1 Ib"));
    struct Case {
        std::string file;
        int32_t method;
        std::string field;
        std::string rebuilt;  // rebuilt_blocks,blocks,rebuilt_percent of every row
    };
    const Case cases[] = {
        {"static.y4m", DEINT_BOB, "top", "9,9,100.00"},
        {"static.y4m", DEINT_BLOCK_FIELD_SAD_BOB, "top", "3,9,33.33"},
        {"static.y4m", DEINT_BLOCK_FRAME_SAD_BOB, "top", "3,9,33.33"},
        {"static.y4m", DEINT_BLOCK_FIELD_SAD_4TAP, "top", "3,9,33.33"},
        {"static.y4m", DEINT_BLOCK_FRAME_SAD_4TAP, "top", "3,9,33.33"},
        {"static.y4m", DEINT_GROUP_FRAME_SAD_4TAP, "top", "3,9,33.33"},
        {"static.y4m", DEINT_GROUP_FRAME_SAD_BOB, "top", "3,9,33.33"},
        {"static.y4m", DEINT_TRY, "top", "0,9,0.00"},
        {"noise.y4m", DEINT_BOB, "bottom", "9,9,100.00"},
        {"noise.y4m", DEINT_BLOCK_FIELD_SAD_4TAP, "bottom", "9,9,100.00"},
        {"noise.y4m", DEINT_BLOCK_FRAME_SAD_BOB, "bottom", "9,9,100.00"},
        {"noise.y4m", DEINT_GROUP_FRAME_SAD_4TAP, "bottom", "9,9,100.00"},
        {"noise.y4m", DEINT_TRY, "bottom", "0,9,0.00"},
    };
    for (const Case& c : cases) {
        const std::string what = c.file + ", method " + std::to_string(c.method);
        const Result r =
            run("-q -m " + std::to_string(c.method) + " --stats s.csv " + c.file + " out.y4m");
        ASSERT_EQ(r.code, 0) << what << ": " << r.err;
        std::string want = kColumns + "\n";
        for (int k = 0; k < 4; ++k)
            want += std::to_string(k + 1) + "," + std::to_string(k) + "," + c.field + "," +
                    c.rebuilt + ",no\n";
        EXPECT_EQ(read_file(path("s.csv")), want) << what;
    }
}

// Which field each row names and which rows passed through: a mixed stream with a top first,
// a bottom first, a progressive and an untagged frame, at both rates, as tagged (--keep auto)
// and deinterlacing every frame (--keep per-frame), whose pictures are direct library calls.
TEST_F(Stats, FieldsAndPassThroughRows) {
    const std::vector<Plain> frames = make_sequence(4, 31);
    write_file(path("mixed.y4m"),
               to_y4m_tagged(frames, "YUV4MPEG2 W48 H40 F25:1 Im",
                             {"FRAME Itii", "FRAME Ibii", "FRAME I1pp", "FRAME"}));
    write_file(path("progressive.y4m"), to_y4m(frames, "YUV4MPEG2 W48 H40 F25:1 Ip"));
    struct Case {
        std::string args;
        std::vector<std::string> rows;  // without the output number
    };
    const std::string top = ",top,9,9,100.00,no", bottom = ",bottom,9,9,100.00,no",
                      none = ",none,0,0,0.00,yes";
    const Case cases[] = {
        {"--keep auto mixed.y4m", {"0" + top, "1" + bottom, "2" + none, "3" + top}},
        {"--keep per-frame mixed.y4m", {"0" + top, "1" + bottom, "2" + top, "3" + top}},
        {"--keep per-frame --rate field mixed.y4m",
         {"0" + top, "0" + bottom, "1" + bottom, "1" + top, "2" + top, "2" + bottom, "3" + top,
          "3" + bottom}},
        {"--rate field mixed.y4m",
         {"0" + top, "0" + bottom, "1" + bottom, "1" + top, "2" + none, "2" + none, "3" + top,
          "3" + bottom}},
        {"progressive.y4m", {"0" + none, "1" + none, "2" + none, "3" + none}},
        {"--keep bottom progressive.y4m", {"0" + bottom, "1" + bottom, "2" + bottom, "3" + bottom}},
    };
    for (const Case& c : cases) {
        const Result r = run("-q -m bob --stats s.csv " + c.args + " out.y4m");
        ASSERT_EQ(r.code, 0) << c.args << ": " << r.err;
        const std::string csv = read_file(path("s.csv"));
        EXPECT_EQ(rows_without_output(csv), c.rows) << c.args << ":\n" << csv;
        for (size_t k = 0; k < c.rows.size(); ++k)
            EXPECT_EQ(lines_of(csv)[k + 1].rfind(std::to_string(k + 1) + ",", 0), 0u) << c.args;
    }
    // --keep per-frame: each frame's tagged field, It top for the Ip and untagged frames of an
    // Im stream, every frame deinterlaced.
    ASSERT_EQ(run("-q -m bob --keep per-frame mixed.y4m out.y4m").code, 0);
    const std::vector<Plain> got = from_y4m(read_file(path("out.y4m")));
    ASSERT_EQ(got.size(), 4u);
    const Field fields[] = {Field::kTop, Field::kBottom, Field::kTop, Field::kTop};
    for (size_t k = 0; k < 4; ++k) {
        Plain want = frames[k];
        call_library(want, nullptr, fields[k], DEINT_BOB);
        EXPECT_TRUE(same_picture(got[k], want)) << "frame " << k;
    }
}

// A segment's rows are the whole run's rows of its input frames, numbered from output 1; the
// summary line adds them up.
TEST_F(Stats, SegmentsGiveTheWholeRunsRows) {
    const std::vector<Plain> frames = make_sequence(12, 32);
    write_file(path("in.y4m"), to_y4m(frames, "YUV4MPEG2 W48 H40 F25:1 It"));
    for (const std::string method : {"2004", "2006", "0"}) {
        const std::string common = "-m " + method + " --rate field ";
        ASSERT_EQ(run("-q " + common + "--stats whole.csv in.y4m whole.y4m").code, 0);
        const std::vector<std::string> whole = rows_without_output(read_file(path("whole.csv")));
        ASSERT_EQ(whole.size(), 24u) << method;
        const Result r = run(common + "--start 4 --frames 6 --stats part.csv in.y4m part.y4m");
        ASSERT_EQ(r.code, 0) << method << ": " << r.err;
        const std::string csv = read_file(path("part.csv"));
        EXPECT_EQ(rows_without_output(csv),
                  std::vector<std::string>(whole.begin() + 8, whole.begin() + 20))
            << method;
        std::vector<std::string> lines = lines_of(csv);
        uint64_t rebuilt = 0, blocks = 0;
        for (size_t k = 1; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k].rfind(std::to_string(k) + ",", 0), 0u) << method;
            unsigned long long a = 0, b = 0;
            std::sscanf(lines[k].c_str(), "%*[^,],%*[^,],%*[^,],%llu,%llu", &a, &b);
            rebuilt += a;
            blocks += b;
        }
        // One line: the frames, the time, and the blocks rebuilt over the rows.
        char share[32];
        std::snprintf(share, sizeof share, "%.2f%%",
                      100.0 * static_cast<double>(rebuilt) / static_cast<double>(blocks));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("deinterlace: 12 output frames from 6 input frames in ", 0), 0u)
            << r.err;
        EXPECT_NE(r.err.find(" frames/s); 16x8 luma blocks rebuilt: " + std::to_string(rebuilt) +
                             " of " + std::to_string(blocks) + " (" + share + ")\n"),
                  std::string::npos)
            << r.err;
    }
}

TEST_F(Stats, OutputsAndFailures) {
    write_file(path("in.y4m"), to_y4m(make_sequence(3, 33), "YUV4MPEG2 W48 H40 F25:1 It"));
    // '-' is standard output when the video goes to a file; the summary is left to the rows.
    Result r = run("-q --stats - in.y4m out.y4m");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).size(), 4u) << r.out;
    EXPECT_EQ(lines_of(r.out)[0], kColumns);
    EXPECT_EQ(r.err, "");
    // Then the PSNR line goes to standard error.
    r = run("-q --stats - --psnr in.y4m in.y4m out.y4m");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).size(), 4u) << r.out;
    EXPECT_EQ(r.err.rfind("PSNR Y ", 0), 0u) << r.err;
    struct Case {
        std::string args;
        int code;
        std::string message;  // the whole of stderr
    };
    const Case cases[] = {
        {"--stats - in.y4m", 2,
         "deinterlace: --stats - and the video would both go to standard output: give OUTPUT\n"},
        {"--stats no/dir/s.csv in.y4m out.y4m", 5,
         "deinterlace: cannot create no/dir/s.csv: No such file or directory\n"},
        {"--stats /dev/full in.y4m out.y4m", 5,
         "deinterlace: cannot write /dev/full: No space left on device\n"},
        {"--stats= in.y4m out.y4m", 2, "deinterlace: empty --stats file\n"},
    };
    for (const Case& c : cases) {
        r = run("-q " + c.args);
        EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
        EXPECT_EQ(r.err, c.message) << c.args;
    }
}

}  // namespace
