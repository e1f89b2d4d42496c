// SPDX-License-Identifier: BSD-2-Clause
// cli_test.cpp: the deinterlace program as a person or a pipeline runs it: options, exit codes,
// every error path (and that nothing is written half), and its output against direct calls.
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "deinterlace.h"
#include "methods.h"
#include "plain_frames.h"
#include "tool_runner.h"
#include "y4m.h"

namespace {

namespace fs = std::filesystem;
using namespace plain;
using namespace runner;
using Tool = ToolTest;

const std::string kHeader = "YUV4MPEG2 W48 H40 F25:1 It A1:1 C420jpeg XCOMMENT=kept";
const size_t kFrameBytes = 6 + kWidth * kHeight * 3 / 2;  // "FRAME\n" and the samples

// Writes all of `bytes` to a descriptor.
bool write_all(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// Waits (for at most 30 s) until a file holds at least `bytes`.
bool wait_for_size(const fs::path& file, size_t bytes) {
    for (int tries = 0; tries < 3000; ++tries) {
        std::error_code error;
        if (fs::file_size(file, error) >= bytes && !error) return true;
        usleep(10000);
    }
    return false;
}

TEST_F(Tool, ErrorPathsGiveOneLineAndDistinctCodesAndNoHalfFrames) {
    const std::vector<Plain> frames = make_sequence(4, 3);
    const std::string good = to_y4m(frames, kHeader);
    const size_t header_bytes = kHeader.size() + 1;
    const std::string kBinary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x1b[2J\xff\xfe\n", 22);
    // The longest header line the tool reads: one that adding " Ip" takes past the limit.
    std::string longest_header = "YUV4MPEG2 W48 H40 F25:1 X";
    longest_header.append(y4m::kMaxLineLength - 1 - longest_header.size(), 'c');
    struct Case {
        std::string name;
        std::string args;
        std::string input;  // written to in.y4m
        int code;
        std::string excerpt;  // in the one-line message
        int output_frames;    // whole frames in out.y4m; -1: out.y4m not created
    };
    const Case cases[] = {
        {"unknown option", "--frobnicate in.y4m out.y4m", good, 2, "unknown option", -1},
        {"unknown method", "-m sharpest in.y4m out.y4m", good, 2, "unknown method 'sharpest'", -1},
        {"identifier not a method", "--method=2001 in.y4m out.y4m", good, 2, "unknown method", -1},
        {"method without value", "in.y4m out.y4m --method", good, 2, "needs a value", -1},
        {"bad keep", "--keep middle in.y4m out.y4m", good, 2, "bad --keep", -1},
        {"bad rate", "--rate half in.y4m out.y4m", good, 2, "bad --rate", -1},
        {"no threads", "--threads 0 in.y4m out.y4m", good, 2, "bad --threads '0' (1 to 256)", -1},
        {"threads not a number", "--threads=all in.y4m out.y4m", good, 2, "bad --threads", -1},
        {"bad size", "--size 48by40 in.y4m out.y4m", good, 2, "bad --size", -1},
        {"zero size", "--size 0x40 in.y4m out.y4m", good, 2, "bad --size", -1},
        {"bad size before a missing input", "--size 4x absent.yuv", good, 2, "bad --size", -1},
        {"bad chroma", "--size 48x40 --chroma 411 in.y4m out.y4m", good, 2, "bad --chroma", -1},
        {"chroma without size", "--chroma 422 in.y4m out.y4m", good, 2, "needs --size", -1},
        {"too many names", "in.y4m out.y4m extra", good, 2, "too many", -1},
        {"repeated option", "-m 2004 --method=bob in.y4m out.y4m", good, 2,
         "option --method given twice", -1},
        {"repeated flag", "-q in.y4m --quiet out.y4m", good, 2, "option --quiet given twice", -1},
        {"repeated size", "--size 48x40 --size 16x8 in.y4m out.y4m", good, 2,
         "option --size given twice", -1},
        {"output is the input", "in.y4m ./in.y4m", good, 2, "is the input file", -1},
        {"control bytes in a name", "'absent\n\x1b[2J.y4m' out.y4m", good, 3,
         "cannot open absent\\x0a\\x1b[2J.y4m: No such file", -1},
        {"newline in an output name", "in.y4m 'no/dir\n/out.y4m'", good, 5,
         "cannot create no/dir\\x0a/out.y4m", -1},
        {"newline in an argument", "--start '1\n2' in.y4m out.y4m", good, 2,
         "bad --start '1\\x0a2'", -1},
        {"escape in a method", "-m 'bo\x1b' in.y4m out.y4m", good, 2, "unknown method 'bo\\x1b'",
         -1},
        {"control byte in an option", "'--fr\x07ob' in.y4m out.y4m", good, 2,
         "unknown option '--fr\\x07ob'", -1},
        {"png without snapshot", "--png p.png in.y4m out.y4m", good, 2, "--snapshot", -1},
        {"demo with input", "--demo in.y4m", good, 2, "--demo", -1},
        {"demo with quiet", "--demo -q", good, 2, "--demo takes only --png and --method", -1},
        {"missing input", "absent.y4m out.y4m", good, 3, "cannot open absent.y4m", -1},
        {"missing reference", "--psnr absent.y4m in.y4m out.y4m", good, 3, "cannot open", -1},
        {"not a y4m stream", "in.y4m out.y4m", "hello\n", 4, "not a YUV4MPEG2 stream", -1},
        {"binary data, not y4m", "in.y4m out.y4m", kBinary, 4, "give --size WxH", -1},
        {"input is a directory", "adir out.y4m", good, 3, "cannot read adir: Is a directory", -1},
        {"reference is a directory", "--psnr adir in.y4m out.y4m", good, 3,
         "cannot read adir: Is a directory", -1},
        {"header and no frames", "in.y4m out.y4m", kHeader + "\n", 4,
         "no frames after the stream header", 0},
        {"raw input without frames", "--size 48x40 in.y4m out.yuv", "", 4, "empty input: no frames",
         -1},
        {"doubled rate beyond a header", "--rate field in.y4m out.y4m",
         to_y4m(frames, "YUV4MPEG2 W48 H40 F2147483647:1 It"), 4,
         "doubles to 4294967294:1, beyond the 2147483647", -1},
        {"header that Ip makes too long", "-q in.y4m out.y4m", to_y4m(frames, longest_header), 4,
         "output header would not read back", -1},
        {"bad header", "in.y4m out.y4m", "YUV4MPEG2 W48 Hxx\n", 4, "bad height", -1},
        {"empty input", "in.y4m out.y4m", "", 4, "empty input", -1},
        {"raw size does not fit", "--size 48x40 in.y4m out.y4m", std::string(100, 'x'), 4,
         "not a whole number", -1},
        {"truncated frame 2", "-m 2004 in.y4m out.y4m",
         good.substr(0, header_bytes + 2 * kFrameBytes + 100), 4, "frame 2: truncated", 2},
        {"truncated frame 0", "-m 2004 in.y4m out.y4m", good.substr(0, header_bytes + 10), 4,
         "frame 0: truncated", 0},
        {"truncated frame 2, one thread", "-m 2004 --threads 1 in.y4m out.y4m",
         good.substr(0, header_bytes + 2 * kFrameBytes + 100), 4, "frame 2: truncated", 2},
        {"truncated pair, two threads", "-m pair-4tap --rate field --threads 2 in.y4m out.y4m",
         good.substr(0, header_bytes + 3 * kFrameBytes + 7), 4, "frame 3: truncated", 6},
        {"output device full, threads", "--threads 3 in.y4m /dev/full", good, 5,
         "cannot write /dev/full", -1},
        {"truncated pair", "-m pair-4tap in.y4m out.y4m",
         good.substr(0, header_bytes + 3 * kFrameBytes + 7), 4, "frame 3: truncated", 3},
        {"garbage after frame 0", "-m frame-sad-bob in.y4m out.y4m",
         good.substr(0, header_bytes + kFrameBytes) + "GARBAGE\n", 4,
         "frame 1: expected a FRAME line", 1},
        {"unwritable output", "in.y4m no/such/dir/out.y4m", good, 5, "cannot create", -1},
        {"output device full", "in.y4m /dev/full", good, 5, "cannot write /dev/full", -1},
        {"unwritable picture", "--snapshot 1 --png no/dir/s.png in.y4m out.y4m", good, 5,
         "cannot create no/dir/s.png", 1},
        {"picture device full", "--snapshot 2 --png /dev/full in.y4m out.y4m", good, 5,
         "cannot write /dev/full: No space left on device", 2},
        {"map device full", "--snapshot 1 --map /dev/full in.y4m out.y4m", good, 5,
         "cannot write /dev/full: No space left on device", 1},
        {"reference of another size", "--psnr ref.y4m in.y4m out.y4m", good, 6,
         "ref.y4m is 16x8 4:2:0", -1},
        {"reference too short", "--psnr short.y4m in.y4m out.y4m", good, 6,
         "short.y4m has fewer frames than the output (only 1)", 4},
        {"reference too long", "--psnr long.y4m in.y4m out.y4m", good, 6,
         "long.y4m has more frames than the output's 4", 4},
        {"snapshot past the end", "--snapshot 9 --png s.png in.y4m out.y4m", good, 6,
         "only 4 frames", 4},
    };
    write_file(path("ref.y4m"), "YUV4MPEG2 W16 H8 C420\n");
    write_file(path("short.y4m"), to_y4m({frames[0]}, kHeader));
    write_file(path("long.y4m"), to_y4m(make_sequence(5, 3), kHeader));
    fs::create_directory(path("adir"));
    for (const Case& c : cases) {
        write_file(path("in.y4m"), c.input);
        fs::remove(path("out.y4m"));
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.excerpt), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.rfind("deinterlace: ", 0), 0u) << c.name << ": " << r.err;
        // No byte of the input reaches the terminal raw: printable text only.
        EXPECT_TRUE(std::all_of(r.err.begin(), r.err.end(),
                                [](char ch) { return ch == '\n' || (ch >= 0x20 && ch < 0x7f); }))
            << c.name << ": " << r.err;
        if (c.output_frames < 0) {
            EXPECT_FALSE(fs::exists(path("out.y4m"))) << c.name;
        } else {
            // Exactly a header and whole frames: nothing half-written.
            const std::string out = read_file(path("out.y4m"));
            const y4m::ScanResult scan = y4m::scan(std::vector<uint8_t>(out.begin(), out.end()));
            EXPECT_TRUE(scan.status.ok()) << c.name << ": " << scan.status.error;
            EXPECT_EQ(scan.frames, static_cast<size_t>(c.output_frames)) << c.name;
        }
    }
}

// Nothing the run writes may be the input file, however it is named: OUTPUT by a name or a
// hard link, standard output opened on it (1<>, >>) with the input by name or as standard
// input, or the file of --stats, --png or --map. Refused before a byte is written.
TEST_F(Tool, WritesToTheInputFileAreRefused) {
    const std::string good = to_y4m(make_sequence(3, 4), kHeader);
    struct Case {
        std::string args, redirections, excerpt;
    };
    const Case cases[] = {
        {"in.y4m link.y4m", "", "OUTPUT link.y4m is the input file"},
        {"-", "< in.y4m 1<> in.y4m", "standard output (OUTPUT -) is the input file"},
        {"in.y4m", "1<> in.y4m", "standard output (OUTPUT -) is the input file"},
        {"in.y4m", ">> in.y4m", "standard output (OUTPUT -) is the input file"},
        {"-", "< in.y4m >> link.y4m", "standard output (OUTPUT -) is the input file"},
        {"--stats link.y4m in.y4m out.y4m", "", "--stats link.y4m is the input file"},
        {"--stats - in.y4m out.y4m", ">> in.y4m", "standard output (--stats -) is the input"},
        {"--snapshot 1 --png in.y4m in.y4m out.y4m", "", "--png in.y4m is the input file"},
        {"--snapshot 1 --map ./in.y4m - ", "< in.y4m >out.y4m", "--map ./in.y4m is the input"},
    };
    for (const Case& c : cases) {
        const std::string what = c.args + " " + c.redirections;
        write_file(path("in.y4m"), good);
        fs::remove(path("link.y4m"));
        fs::create_hard_link(path("in.y4m"), path("link.y4m"));
        const Result r = run("-q " + c.args, "", "", c.redirections);
        EXPECT_EQ(r.code, 2) << what << ": " << r.err;
        EXPECT_EQ(r.err.rfind("deinterlace: " + c.excerpt, 0), 0u) << what << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        EXPECT_TRUE(read_file(path("in.y4m")) == good) << what << ": the input was changed";
    }
    // Another file as standard output, appended to, is written as usual.
    write_file(path("in.y4m"), good);
    write_file(path("out.y4m"), "");
    EXPECT_EQ(run("-q in.y4m", "", "", ">> out.y4m").code, 0);
    const std::string out = read_file(path("out.y4m"));
    EXPECT_EQ(y4m::scan(std::vector<uint8_t>(out.begin(), out.end())).frames, 3u);
}

// Any two files of a run of which one is written are refused as one file, however they are
// spelled: the same name, a hard link, another spelling of a path not there yet, a dangling
// link to it. Exit 2 with one line naming both options, before anything is created or changed.
TEST_F(Tool, FilesOfARunNamedTwiceAreRefused) {
    struct Slot {
        std::string option, usual;
        bool written;
    };
    const Slot slots[] = {{"INPUT", "in.y4m", false},     {"--psnr", "ref.y4m", false},
                          {"OUTPUT", "out.y4m", true},    {"--stats", "stats.csv", true},
                          {"--png", "picture.png", true}, {"--map", "map.png", true}};
    // Two spellings of one file; the files read must exist.
    struct Spelling {
        std::string how, first, second;
        bool exists;
    };
    const Spelling spellings[] = {{"same name", "same.y4m", "same.y4m", true},
                                  {"hard link", "same.y4m", "link.y4m", true},
                                  {"path not there yet", "new.y4m", "sub/../new.y4m", false},
                                  {"dangling link", "dangling.y4m", "./new.y4m", false}};
    const std::string stream = to_y4m(make_sequence(3, 4), kHeader);
    int cases = 0;
    for (size_t i = 0; i < std::size(slots); ++i)
        for (size_t j = i + 1; j < std::size(slots); ++j)
            for (const Spelling& spelling : spellings) {
                const Slot &a = slots[i], &b = slots[j];
                if (!b.written || (!spelling.exists && !a.written)) continue;
                const std::string what = a.option + " and " + b.option + ", " + spelling.how;
                fs::remove_all(dir_);
                fs::create_directories(path("sub"));
                for (const char* name : {"in.y4m", "ref.y4m"}) write_file(path(name), stream);
                if (spelling.exists) {
                    write_file(path("same.y4m"), stream);
                    fs::create_hard_link(path("same.y4m"), path("link.y4m"));
                } else {
                    fs::create_symlink("new.y4m", path("dangling.y4m"));
                }
                std::map<std::string, std::string> names;
                for (const Slot& slot : slots) names[slot.option] = slot.usual;
                names[a.option] = spelling.first;
                names[b.option] = spelling.second;
                std::string args = "-q --psnr " + names["--psnr"] + " --stats " + names["--stats"] +
                                   " --snapshot 1 --png " + names["--png"] + " --map " +
                                   names["--map"] + " " + names["INPUT"] + " " + names["OUTPUT"];
                std::map<std::string, std::string> before;
                for (const auto& entry : fs::recursive_directory_iterator(dir_))
                    if (entry.is_regular_file()) before[entry.path()] = read_file(entry.path());
                const Result r = run(args);
                ++cases;
                EXPECT_EQ(r.code, 2) << what << ": " << r.err;
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
                EXPECT_NE(r.err.find(a.option + " " + names[a.option]), std::string::npos)
                    << what << ": " << r.err;
                EXPECT_NE(r.err.find(b.option + " " + names[b.option]), std::string::npos)
                    << what << ": " << r.err;
                std::map<std::string, std::string> after;
                for (const auto& entry : fs::recursive_directory_iterator(dir_))
                    if (entry.is_regular_file() && entry.path().filename() != "stdout.txt" &&
                        entry.path().filename() != "stderr.txt")
                        after[entry.path()] = read_file(entry.path());
                EXPECT_TRUE(before == after) << what << ": a file was created or changed";
            }
    EXPECT_EQ(cases, 40);
    // The two files read may be one, and /dev/null may take every side file.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write_file(path("in.y4m"), stream);
    const Result r =
        run("-q --psnr in.y4m --stats /dev/null --snapshot 1 --png /dev/null "
            "--map /dev/null -m try in.y4m out.y4m");
    EXPECT_EQ(r.code, 0) << r.err;
}

// Whatever goes to standard output must arrive: on a full disk the information modes, the PSNR
// line and the --stats rows fail with exit 5 and one line.
TEST_F(Tool, WritesToAFullStandardOutputFail) {
    write_file(path("in.y4m"), to_y4m(make_sequence(3, 4), kHeader));
    for (const std::string args :
         {"--help", "--version", "--list-methods", "--count-frames in.y4m",
          "-q -m try --psnr in.y4m in.y4m out.y4m", "-q --stats - in.y4m out.y4m"}) {
        const Result r = run(args, "", "", ">/dev/full");
        EXPECT_EQ(r.code, 5) << args << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write standard output: No space left on device"),
                  std::string::npos)
            << args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    }
}

// An input that grows while it is read (here between the moment its size is taken and its first
// frame, while the tool opens a --psnr reference from a FIFO) is read to its end as it is when
// the end is reached: every frame appended is written, none called truncated.
TEST_F(Tool, InputThatGrowsIsReadToItsEnd) {
    const std::vector<Plain> frames = make_sequence(20, 6);
    const std::string first = to_y4m({frames.begin(), frames.begin() + 10}, kHeader);
    const std::string all = to_y4m(frames, kHeader);
    write_file(path("in.y4m"), first);
    ASSERT_EQ(mkfifo(path("ref.fifo").c_str(), 0600), 0);
    Spawned tool = spawn({"-q", "-m", "2004", "--psnr", "ref.fifo", "in.y4m", "out.y4m"},
                         "stdout.txt", "/dev/null");
    ASSERT_GT(tool.pid, 0);
    // Once the tool waits in opening the FIFO, it has taken the input's size: the FIFO opens
    // for writing without waiting from then on. The ten frames are appended before it goes on.
    int reference = -1;
    for (int tries = 0; tries < 3000 && reference < 0; ++tries) {
        reference = open(path("ref.fifo").c_str(), O_WRONLY | O_NONBLOCK);
        if (reference < 0) usleep(10000);
    }
    ASSERT_GE(reference, 0) << "the tool never opened its reference";
    std::ofstream(path("in.y4m"), std::ios::binary | std::ios::app) << all.substr(first.size());
    fcntl(reference, F_SETFL, 0);
    EXPECT_TRUE(write_all(reference, to_y4m(frames, "YUV4MPEG2 W48 H40 F25:1 Ip C420jpeg")));
    close(reference);
    const Result r = wait_for(tool);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(run("-q -m 2004 in.y4m want.y4m").code, 0);
    EXPECT_TRUE(read_file(path("out.y4m")) == read_file(path("want.y4m")));
}

// An input cut below what the tool has read of it (here while the tool waits for the next frame
// of a --psnr reference from a FIFO, frames 0 and 1 written) ends the run with exit 4 and one
// line, the frames written before whole; so does --count-frames' end of such an input.
TEST_F(Tool, InputCutShortUnderTheToolFails) {
    std::mt19937 random(29);
    // Frames larger than the reader's buffer, so that a frame boundary leaves nothing buffered.
    std::string stream = "YUV4MPEG2 W720 H576 F25:1 It C420jpeg\n";
    const size_t header_bytes = stream.size(), frame_bytes = 6 + 720 * 576 * 3 / 2;
    std::string samples(frame_bytes - 6, '\0');
    for (int f = 0; f < 6; ++f) {
        for (char& c : samples) c = static_cast<char>(random());
        stream += "FRAME\n" + samples;
    }
    write_file(path("in.y4m"), stream);
    ASSERT_EQ(mkfifo(path("ref.fifo").c_str(), 0600), 0);
    Spawned tool =
        spawn({"-q", "-m", "bob", "--threads", "1", "--psnr", "ref.fifo", "in.y4m", "out.y4m"},
              "stdout.txt", "/dev/null");
    ASSERT_GT(tool.pid, 0);
    const int reference = open(path("ref.fifo").c_str(), O_WRONLY);
    ASSERT_GE(reference, 0);
    // The reference's header and frame 0: the tool compares frame 0, writes frame 1 and waits.
    const std::string progressive =
        "YUV4MPEG2 W720 H576 F25:1 Ip C420jpeg\n" + stream.substr(header_bytes);
    const size_t first = progressive.find('\n') + 1 + frame_bytes;
    EXPECT_TRUE(write_all(reference, progressive.substr(0, first)));
    const bool waiting = wait_for_size(path("out.y4m"), header_bytes + 2 * frame_bytes);
    ASSERT_EQ(truncate(path("in.y4m").c_str(), static_cast<off_t>(header_bytes + frame_bytes)), 0);
    // The tool may stop reading the reference before the end: a closed FIFO is no failure here.
    const auto before = std::signal(SIGPIPE, SIG_IGN);
    write_all(reference, progressive.substr(first));
    close(reference);
    std::signal(SIGPIPE, before);
    const Result r = wait_for(tool);
    ASSERT_TRUE(waiting) << r.err;
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find("in.y4m: cut short while it was read"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    const std::string out = read_file(path("out.y4m"));
    EXPECT_EQ(out.size(), header_bytes + 2 * frame_bytes);
    const y4m::ScanResult scan = y4m::scan(std::vector<uint8_t>(out.begin(), out.end()));
    EXPECT_TRUE(scan.status.ok()) << scan.status.error;
    EXPECT_EQ(scan.frames, 2u);
}

// A header with CRLF line ends is read as with LF ones (Ib\r keeps the bottom field, the output
// has LF line ends); a tag given twice is refused with exit 4 and nothing written.
TEST_F(Tool, CrlfHeadersAndRepeatedTags) {
    const std::vector<Plain> frames = make_sequence(3, 5);
    const std::string lf = to_y4m(frames, "YUV4MPEG2 W48 H40 F25:1 Ib");
    const std::string crlf = to_y4m(frames, "YUV4MPEG2 W48 H40 F25:1 Ib\r", "FRAME\r");
    write_file(path("lf.y4m"), lf);
    write_file(path("crlf.y4m"), crlf);
    for (const char* method : {"bob", "2004"}) {
        const std::string m = std::string(" -m ") + method;
        ASSERT_EQ(run("-q" + m + " lf.y4m want.y4m").code, 0) << method;
        const Result r = run(m + " crlf.y4m out.y4m");
        EXPECT_EQ(r.code, 0) << method << ": " << r.err;
        EXPECT_EQ(r.err, "") << method << ": no note of an unknown field order";
        EXPECT_TRUE(read_file(path("out.y4m")) == read_file(path("want.y4m"))) << method;
    }
    struct Case {
        std::string header, frame_line, excerpt;
    };
    const Case cases[] = {
        {"YUV4MPEG2 W48 H40 F25:1 Ip It", "FRAME",
         "the stream header gives I twice ('Ip' and 'It')"},
        {"YUV4MPEG2 W48 W32 H40", "FRAME", "the stream header gives W twice"},
        {"YUV4MPEG2 W48 H40 Im", "FRAME It Ib", "frame 0: the FRAME line gives I twice"},
    };
    for (const Case& c : cases) {
        write_file(path("in.y4m"), to_y4m(frames, c.header, c.frame_line));
        fs::remove(path("out.y4m"));
        const Result r = run("-q in.y4m out.y4m");
        EXPECT_EQ(r.code, 4) << c.header << ": " << r.err;
        EXPECT_NE(r.err.find(c.excerpt), std::string::npos) << c.header << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        const std::string out = read_file(path("out.y4m"));
        EXPECT_EQ(y4m::scan(std::vector<uint8_t>(out.begin(), out.end())).frames, 0u) << c.header;
    }
}

TEST_F(Tool, InformationOptions) {
    const Result help = run("--help");
    EXPECT_EQ(help.code, 0);
    for (const char* text : {"Usage: deinterlace", "--method", "--keep", "--rate", "--psnr",
                             "--snapshot", "--map", "--demo", "Exit codes"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    for (int code : {0, 1, 2, 3, 4, 5, 6, 130, 141, 143})
        EXPECT_NE(help.out.find("\n  " + std::to_string(code) + "  "), std::string::npos) << code;
    // A summary a terminal shows whole: about 40 lines within 80 columns.
    std::istringstream help_lines(help.out);
    int lines = 0;
    for (std::string line; std::getline(help_lines, line); ++lines)
        EXPECT_LE(line.size(), 80u) << line;
    EXPECT_LE(lines, 40);

    const Result version = run("--version");
    EXPECT_EQ(version.code, 0);
    // The tool's version from the build, then the library's own string.
    EXPECT_EQ(version.out, std::string("deinterlace " DEINT_PROJECT_VERSION "\n") +
                               GetDeinterlaceVersionInfo() + "\n");

    const Result list = run("--list-methods");
    EXPECT_EQ(list.code, 0);
    DeinterlaceMethodInfo table[DEINT_CATALOGUE_SIZE] = {};
    int32_t count = 0;
    InitDeinterlaceSafe(table, &count);
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_NE(list.out.find(std::to_string(table[i].id)), std::string::npos);
        EXPECT_NE(list.out.find(table[i].name), std::string::npos) << table[i].name;
    }
    for (const char* name : {"bob", "field-sad-bob", "frame-sad-bob", "field-sad-4tap",
                             "frame-sad-4tap", "pair-4tap", "pair-bob", "try"})
        EXPECT_NE(list.out.find(std::string(" ") + name + " "), std::string::npos) << name;
}

// Through a pipe, the output is what direct library calls give, under a progressive header
// that keeps the rest of the input header and every frame's parameters but the field order.
TEST_F(Tool, PipelineOutputMatchesDirectCalls) {
    const std::vector<Plain> frames = make_sequence(3, 9);
    write_file(path("in.y4m"), to_y4m(frames, kHeader, "FRAME Itpi XTAG=1"));
    struct Case {
        std::string args;
        int32_t method;
    };
    const Case cases[] = {{"-m field-sad-4tap", DEINT_BLOCK_FIELD_SAD_4TAP},
                          {"--method 2007", DEINT_GROUP_FRAME_SAD_BOB},
                          {"-m0", DEINT_BOB}};
    for (const Case& c : cases) {
        const Result r = run(c.args + " -", "in.y4m");
        ASSERT_EQ(r.code, 0) << c.args << ": " << r.err;
        y4m::StreamHeader header;
        std::vector<y4m::FrameHeader> frame_headers;
        const std::vector<Plain> got = from_y4m(r.out, &header, &frame_headers);
        EXPECT_EQ(y4m::format_stream_header(header),
                  "YUV4MPEG2 W48 H40 F25:1 Ip A1:1 C420jpeg XCOMMENT=kept\n");
        ASSERT_EQ(got.size(), 3u) << c.args;
        for (const y4m::FrameHeader& h : frame_headers)
            EXPECT_EQ(y4m::format_frame_header(h), "FRAME XTAG=1\n");
        std::vector<Plain> want = frames;
        if (c.method == DEINT_GROUP_FRAME_SAD_BOB) {
            Plain copy = frames[2];
            call_library(want[0], &want[1], Field::kTop, c.method);
            call_library(want[2], &copy, Field::kTop, c.method);
        } else {
            for (size_t k = 0; k < 3; ++k) {
                Plain reference = frames[k == 0 ? 1 : k - 1];
                call_library(want[k], &reference, Field::kTop, c.method);
            }
        }
        for (size_t k = 0; k < 3; ++k)
            EXPECT_TRUE(same_picture(got[k], want[k])) << c.args << ", frame " << k + 1;
    }
}

// A mixed stream: each frame keeps the field its own tag names, a progressive frame passes, and
// the output's frame lines lose the field tags.
TEST_F(Tool, MixedStreamFollowsEachFrameTag) {
    const std::vector<Plain> frames = make_sequence(3, 12);
    std::string input = "YUV4MPEG2 W48 H40 F25:1 Im\n";
    const char* tags[] = {"FRAME Itpi", "FRAME Ibpi", "FRAME I1pp"};
    for (size_t k = 0; k < 3; ++k)
        input += to_y4m({frames[k]}, "", tags[k]).substr(1);  // without the header line
    write_file(path("in.y4m"), input);
    const Result r = run("-m bob in.y4m out.y4m");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<y4m::FrameHeader> headers;
    const std::vector<Plain> got = from_y4m(read_file(path("out.y4m")), nullptr, &headers);
    ASSERT_EQ(got.size(), 3u);
    Plain top = frames[0], bottom = frames[1];
    call_library(top, nullptr, Field::kTop, DEINT_BOB);
    call_library(bottom, nullptr, Field::kBottom, DEINT_BOB);
    EXPECT_TRUE(same_picture(got[0], top));
    EXPECT_TRUE(same_picture(got[1], bottom));
    EXPECT_TRUE(same_picture(got[2], frames[2]));
    for (const y4m::FrameHeader& h : headers) EXPECT_EQ(y4m::format_frame_header(h), "FRAME\n");

    // With a pair method, --keep per-frame gives the pair's second frame its first frame's
    // field (one decision per block for both), whatever the second's own tag: It then Ib is
    // the pair of two top fields.
    write_file(path("pair.y4m"), input.substr(0, input.rfind("FRAME I1pp")));
    write_file(path("top.y4m"), to_y4m({frames[0], frames[1]}, "YUV4MPEG2 W48 H40 F25:1 It"));
    for (const char* method : {"2006", "2007"}) {
        ASSERT_EQ(run(std::string("-q -m ") + method + " --keep per-frame pair.y4m out.y4m").code,
                  0);
        ASSERT_EQ(run(std::string("-q -m ") + method + " --keep top top.y4m want.y4m").code, 0);
        const std::vector<Plain> pair = from_y4m(read_file(path("out.y4m")));
        const std::vector<Plain> want = from_y4m(read_file(path("want.y4m")));
        ASSERT_EQ(pair.size(), 2u) << method;
        ASSERT_EQ(want.size(), 2u) << method;
        for (size_t k = 0; k < 2; ++k) EXPECT_TRUE(same_picture(pair[k], want[k])) << method;
    }
}

TEST_F(Tool, FieldRateDoublesFramesAndRate) {
    const std::vector<Plain> frames = make_sequence(3, 2);
    struct Case {
        std::string rate;
        std::string doubled;
    };
    const Case cases[] = {{"F25:1", "F50:1"},
                          {"F30000:1001", "F60000:1001"},
                          {"F25:2", "F25:1"},
                          {"F2147483647:2", "F2147483647:1"},
                          {"F6:4", "F3:1"}};
    for (const Case& c : cases) {
        write_file(path("in.y4m"), to_y4m(frames, "YUV4MPEG2 W48 H40 " + c.rate + " Ib"));
        const Result r = run("--rate field -m pair-4tap in.y4m out.y4m");
        ASSERT_EQ(r.code, 0) << r.err;
        y4m::StreamHeader header;
        const std::vector<Plain> got = from_y4m(read_file(path("out.y4m")), &header);
        EXPECT_EQ(got.size(), 6u) << c.rate;
        EXPECT_EQ(y4m::format_stream_header(header), "YUV4MPEG2 W48 H40 " + c.doubled + " Ip\n");
        // Bottom field first: frame 1 keeping bottom, then top.
        Plain a = frames[0], b = frames[1];
        call_library(a, &b, Field::kBottom, DEINT_GROUP_FRAME_SAD_4TAP);
        EXPECT_TRUE(same_picture(got[0], a));
        a = frames[0], b = frames[1];
        call_library(a, &b, Field::kTop, DEINT_GROUP_FRAME_SAD_4TAP);
        EXPECT_TRUE(same_picture(got[1], a));
        EXPECT_TRUE(same_picture(got[3], b));
    }
}

// Whatever header the tool writes, it reads back: every combination of frame rate, field
// order and header length either runs and gives a stream that reads whole, or is refused up
// front with exit 4 and no output.
TEST_F(Tool, ReadsBackEveryHeaderItWrites) {
    const std::vector<Plain> frames = make_sequence(2, 5);
    const std::string rates[] = {"",
                                 "F1:1",
                                 "F30000:1001",
                                 "F2147483647:2",
                                 "F1:2147483647",
                                 "F2147483647:1",
                                 "F1073741824:1"};
    const std::string orders[] = {"", "It", "Ib", "Im", "Ip", "I?"};
    for (const std::string& rate : rates)
        for (const std::string& order : orders)
            for (const bool long_header : {false, true})
                for (const std::string mode : {"frame", "field"}) {
                    std::string header = "YUV4MPEG2 W48 H40";
                    for (const std::string& p : {rate, order})
                        if (!p.empty()) header += " " + p;
                    if (long_header) {
                        header += " X";
                        header.append(y4m::kMaxLineLength - 1 - header.size(), 'c');
                    }
                    const std::string frame_line = order == "Im" ? "FRAME Itpi" : "FRAME";
                    write_file(path("in.y4m"), to_y4m(frames, header, frame_line));
                    fs::remove(path("out.y4m"));
                    const Result r = run("-q --rate " + mode + " in.y4m out.y4m");
                    const std::string name =
                        rate + " " + order + (long_header ? " long " : " ") + mode;
                    // Refused: a doubled rate past the limit, or a longest header that " Ip" or
                    // a doubled rate with one more digit lengthens.
                    const bool doubled_too_far =
                        mode == "field" && (rate == "F2147483647:1" || rate == "F1073741824:1");
                    const bool grows =
                        long_header && (order.empty() || (mode == "field" && rate == "F5:1"));
                    if (doubled_too_far || grows) {
                        EXPECT_EQ(r.code, 4) << name << ": " << r.err;
                        EXPECT_NE(
                            r.err.find(doubled_too_far ? "beyond the" : "would not read back"),
                            std::string::npos)
                            << name << ": " << r.err;
                        EXPECT_FALSE(fs::exists(path("out.y4m"))) << name;
                        continue;
                    }
                    ASSERT_EQ(r.code, 0) << name << ": " << r.err;
                    const std::string out = read_file(path("out.y4m"));
                    const y4m::ScanResult scan =
                        y4m::scan(std::vector<uint8_t>(out.begin(), out.end()));
                    EXPECT_TRUE(scan.status.ok()) << name << ": " << scan.status.error;
                    EXPECT_EQ(scan.frames, mode == "field" ? 4u : 2u) << name;
                    EXPECT_EQ(scan.header.interlace, y4m::Interlace::kProgressive) << name;
                }
}

// Any number of threads gives the bytes of one thread, and one thread gives the bytes of
// rebuilding every output in a copy (--snapshot keeps the inputs): every method, both rates,
// every keep choice, a stream with a field order, a mixed one (It, Ib, Ip per frame) and an odd
// size in padded rows, odd frame counts. A stream cut short in its last frame gives every
// whole frame before it, as the run over those frames alone does, and exits 4.
TEST_F(Tool, ThreadsGiveTheBytesOfOneThread) {
    std::mt19937 random(21);
    auto noise = [&](size_t n) {
        std::string bytes(n, '\0');
        for (char& c : bytes) c = static_cast<char>(random() % 64 + 96);
        return bytes;
    };
    // 37x29 4:2:2: 1073 luma and 2 x 551 chroma samples a frame.
    const size_t odd_bytes = 37 * 29 + 2 * 19 * 29;
    std::string odd = "YUV4MPEG2 W37 H29 F30000:1001 Ib C422\n";
    for (int f = 0; f < 5; ++f) odd += "FRAME\n" + noise(odd_bytes);
    std::string mixed = "YUV4MPEG2 W48 H40 F25:1 Im\n";
    const char* tags[] = {"tpi", "bpi", "1pp", "bpi", "tpi", "tpi", "1pp"};
    const std::vector<Plain> frames = make_sequence(7, 8);
    const std::string plain_stream = to_y4m(frames, kHeader);
    for (size_t f = 0; f < frames.size(); ++f)
        mixed += to_y4m({frames[f]}, "", std::string("FRAME I") + tags[f]).substr(1);
    struct Stream {
        std::string name, bytes;
        size_t frame_bytes;
    };
    const Stream streams[] = {{"top first", plain_stream, kFrameBytes},
                              {"mixed", mixed, kFrameBytes + 5},
                              {"37x29 4:2:2", odd, 6 + odd_bytes}};
    const char* methods[] = {"0", "2002", "2003", "2004", "2005", "2006", "2007", "2008"};
    for (const Stream& stream : streams) {
        write_file(path("in.y4m"), stream.bytes);
        // All but the last frame, and the last cut short.
        write_file(path("whole.y4m"),
                   stream.bytes.substr(0, stream.bytes.size() - stream.frame_bytes));
        write_file(path("cut.y4m"), stream.bytes.substr(0, stream.bytes.size() - 9));
        for (const char* method : methods)
            for (const char* rate : {"frame", "field"})
                for (const char* keep : {"auto", "top", "bottom"}) {
                    const std::string args =
                        std::string("-q -m ") + method + " --rate " + rate + " --keep " + keep;
                    const std::string what = stream.name + ": " + args;
                    Result r = run(args + " --threads 1 in.y4m want.y4m");
                    ASSERT_EQ(r.code, 0) << what << ": " << r.err;
                    const std::string want = read_file(path("want.y4m"));
                    r = run(args + " --threads 1 --snapshot 1 --map m.png in.y4m out.y4m");
                    ASSERT_EQ(r.code, 0) << what << ": " << r.err;
                    EXPECT_TRUE(read_file(path("out.y4m")) == want) << what << ", inputs kept";
                    for (const char* threads : {"2", "3", "8"}) {
                        r = run(args + " --threads " + threads + " in.y4m out.y4m");
                        ASSERT_EQ(r.code, 0) << what << ": " << r.err;
                        EXPECT_TRUE(read_file(path("out.y4m")) == want)
                            << what << ", threads " << threads;
                    }
                    if (std::string(keep) != "auto") continue;
                    r = run(args + " --threads 1 whole.y4m want.y4m");
                    ASSERT_EQ(r.code, 0) << what << ": " << r.err;
                    for (const char* threads : {"1", "3", "8"}) {
                        r = run(args + " --threads " + threads + " cut.y4m out.y4m");
                        EXPECT_EQ(r.code, 4) << what << ", threads " << threads << ": " << r.err;
                        EXPECT_NE(r.err.find("cut.y4m: frame " +
                                             std::to_string(stream.name == "37x29 4:2:2" ? 4 : 6) +
                                             ": truncated"),
                                  std::string::npos)
                            << what << ": " << r.err;
                        EXPECT_TRUE(read_file(path("out.y4m")) == read_file(path("want.y4m")))
                            << what << ", cut short, threads " << threads;
                    }
                }
    }
}

// A write that fails mid-frame (here a file-size limit, as a full disk) leaves a regular
// output file cut back to its header and whole frames, and exits 5 naming the reason.
TEST_F(Tool, FullDiskCutsTheOutputBackToItsLastWholeFrame) {
    const std::vector<Plain> frames = make_sequence(8, 7);
    write_file(path("in.y4m"), to_y4m(frames, kHeader));
    for (const std::string args : {"-m bob --threads 1", "-m pair-bob --rate field --threads 1",
                                   "-m bob --threads 4", "-m 2004 --rate field --threads 8"}) {
        fs::remove(path("out.y4m"));
        // The limit (5 or 10 KiB, as the shell counts blocks) falls inside a frame.
        const Result r = run(args + " -q in.y4m out.y4m", "", "ulimit -f 10 && ");
        EXPECT_EQ(r.code, 5) << args << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write out.y4m: File too large (kept "), std::string::npos)
            << args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        const std::string out = read_file(path("out.y4m"));
        const size_t header_bytes = out.find('\n') + 1;
        ASSERT_GT(out.size(), header_bytes) << args;
        EXPECT_EQ((out.size() - header_bytes) % kFrameBytes, 0u) << args << ": " << out.size();
        const size_t whole = (out.size() - header_bytes) / kFrameBytes;
        EXPECT_GE(whole, 1u) << args;
        EXPECT_LT(whole, 8u) << args;
        EXPECT_NE(r.err.find("(kept " + std::to_string(whole) + " whole frames)"),
                  std::string::npos)
            << args << ": " << r.err;
        const y4m::ScanResult scan = y4m::scan(std::vector<uint8_t>(out.begin(), out.end()));
        EXPECT_TRUE(scan.status.ok()) << args << ": " << scan.status.error;
        EXPECT_EQ(scan.frames, whole) << args;
    }
}

// Side files under a file-size limit (as a full disk) that falls inside them, the video going to
// /dev/null: the CSV of --stats ends at its last whole row, a torn PNG is removed; exit 5.
TEST_F(Tool, SideFilesOnAFullDiskEndWholeOrAreRemoved) {
    write_file(path("in.y4m"), to_y4m(make_sequence(60, 7), kHeader));
    Result r = run("-q --stats stats.csv in.y4m /dev/null", "", "ulimit -f 1 && ");
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_NE(r.err.find("cannot write stats.csv: File too large"), std::string::npos) << r.err;
    const std::string csv = read_file(path("stats.csv"));
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.back(), '\n') << "a torn last row";
    const size_t rows = static_cast<size_t>(std::count(csv.begin(), csv.end(), '\n'));
    EXPECT_GT(rows, 1u);
    EXPECT_LT(rows, 61u);
    for (const char* option : {"--png", "--map"}) {
        ASSERT_EQ(
            run(std::string("-q --snapshot 2 ") + option + " whole.png in.y4m /dev/null").code, 0);
        ASSERT_GT(fs::file_size(path("whole.png")), 1024u) << "the limit must fall inside it";
        r = run(std::string("-q --snapshot 2 ") + option + " torn.png in.y4m /dev/null", "",
                "ulimit -f 1 && ");
        EXPECT_EQ(r.code, 5) << option << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write torn.png: File too large"), std::string::npos)
            << option << ": " << r.err;
        EXPECT_FALSE(fs::exists(path("torn.png"))) << option;
    }
}

// SIGINT and SIGTERM while the tool waits for input, a frame begun: it stops reading, writes
// the whole frames it read (the held ones too), as the run over them alone does, drops the one
// begun, says so in one line and exits 130 or 143.
TEST_F(Tool, StopSignalsEndTheRunAtAWholeFrame) {
    const std::vector<Plain> frames = make_sequence(4, 9);
    const std::string whole = to_y4m({frames[0], frames[1], frames[2]}, kHeader);
    write_file(path("whole.y4m"), whole);
    const std::string begun = whole + "FRAME\n" + samples_of(frames[3]).substr(0, 100);
    for (const char* method : {"bob", "2004"})
        for (const char* threads : {"1", "4"}) {
            const std::vector<std::string> args = {"-q",    "-m",        method,  "--rate",
                                                   "field", "--threads", threads, "-"};
            ASSERT_EQ(run("-q -m " + std::string(method) + " --rate field whole.y4m want.y4m").code,
                      0);
            const std::string want = read_file(path("want.y4m"));
            for (const int signal_number : {SIGINT, SIGTERM}) {
                const std::string what =
                    std::string(method) + ", threads " + threads + ", " + strsignal(signal_number);
                fs::remove(path("out.y4m"));
                Spawned tool = spawn(args, "out.y4m");
                ASSERT_GT(tool.pid, 0) << what;
                ASSERT_TRUE(write_all(tool.input, begun)) << what;
                // Every output of the three whole frames, then the signal.
                const bool written = wait_for_size(path("out.y4m"), want.size());
                kill(tool.pid, signal_number);
                const Result r = wait_for(tool);
                ASSERT_TRUE(written) << what << ": " << r.err;
                EXPECT_EQ(r.code, 128 + signal_number) << what << ": signal " << r.signal;
                EXPECT_EQ(r.err, std::string("deinterlace: interrupted by ") +
                                     (signal_number == SIGINT ? "SIGINT" : "SIGTERM") +
                                     " (kept 6 whole frames)\n")
                    << what;
                EXPECT_TRUE(read_file(path("out.y4m")) == want) << what;
            }
        }
}

// A run stopped by a signal writes what the whole run begins with, for every method at both
// rates: a frame whose output needs a frame not read yet (frame 0 of a reference method, the
// first frame of a pair) is left out and named, and --start at the first frame not written
// resumes it, the two files joined giving the whole run.
TEST_F(Tool, AStoppedRunIsAPrefixOfTheWholeRunAndResumes) {
    const std::vector<Plain> frames = make_sequence(8, 13);
    write_file(path("whole.y4m"), to_y4m(frames, kHeader));
    int left_out_runs = 0;
    for (const tool::MethodEntry& method : tool::list_methods())
        for (const char* rate : {"frame", "field"})
            for (const size_t read : {size_t{1}, size_t{5}}) {
                const std::string m = std::to_string(method.id);
                const std::string what =
                    "method " + m + ", " + rate + " rate, " + std::to_string(read) + " frames read";
                const std::string options = "-q -m " + m + " --rate " + rate;
                ASSERT_EQ(run(options + " whole.y4m want.y4m").code, 0) << what;
                const std::string want = read_file(path("want.y4m"));
                const size_t header_bytes = want.find('\n') + 1;
                const size_t outputs = std::string(rate) == "field" ? 2 : 1;
                // The frames read, then one begun: the tool waits in reading it.
                const std::string fed = to_y4m({frames.begin(), frames.begin() + read}, kHeader) +
                                        "FRAME\n" + samples_of(frames[read]).substr(0, 100);
                fs::remove(path("out.y4m"));
                Spawned tool =
                    spawn({"-q", "-m", m, "--rate", rate, "--threads", "2", "-"}, "out.y4m");
                ASSERT_GT(tool.pid, 0) << what;
                ASSERT_TRUE(write_all(tool.input, fed)) << what;
                int unread = 1;
                for (int tries = 0; tries < 3000 && unread > 0; ++tries) {
                    ioctl(tool.unread, FIONREAD, &unread);
                    usleep(1000);
                }
                // Every frame read that needs no later one is written (all but the last read,
                // which may wait for its partner) before the stop, however slow the machine.
                ASSERT_TRUE(wait_for_size(path("out.y4m"),
                                          header_bytes + (read - 1) * outputs * kFrameBytes))
                    << what;
                usleep(50000);  // the last frame read is handed on
                kill(tool.pid, SIGINT);
                const Result r = wait_for(tool);
                EXPECT_EQ(r.code, 130) << what << ": " << r.err;
                const std::string out = read_file(path("out.y4m"));
                ASSERT_GE(out.size(), header_bytes) << what << ": " << r.err;
                ASSERT_EQ((out.size() - header_bytes) % kFrameBytes, 0u) << what;
                const size_t kept = (out.size() - header_bytes) / kFrameBytes;
                EXPECT_TRUE(want.compare(0, out.size(), out) == 0)
                    << what << ": the " << kept << " frames kept are not the whole run's first";
                EXPECT_EQ(kept % outputs, 0u) << what;
                const size_t kept_inputs = kept / outputs;
                EXPECT_LE(kept_inputs, read) << what;
                EXPECT_GE(kept_inputs + 1, read) << what;
                EXPECT_NE(r.err.find("(kept " + std::to_string(kept) + " whole frames"),
                          std::string::npos)
                    << what << ": " << r.err;
                if (kept_inputs < read) {
                    ++left_out_runs;
                    EXPECT_NE(r.err.find("input frame " + std::to_string(kept_inputs) +
                                         ", read, is left out"),
                              std::string::npos)
                        << what << ": " << r.err;
                }
                // Resumed from the first input frame not written: joined, the whole run.
                const Result resumed = run(options + " --no-header --start " +
                                           std::to_string(kept_inputs) + " whole.y4m rest.y4m");
                EXPECT_EQ(resumed.code, 0) << what << ": " << resumed.err;
                EXPECT_TRUE(out + read_file(path("rest.y4m")) == want) << what << ": resumed";
            }
    // Pair methods after five frames and every method but line averaging and weave after one.
    std::printf("runs that left out their last frame read: %d\n", left_out_runs);
    EXPECT_GT(left_out_runs, 0);
}

// A reader of standard output that stops reading cannot hold a run asked to stop: the first
// SIGTERM ends it (exit 143, one line) about a second later, at one thread or several, the frame
// being written cut there. Without it the tool would wait for the reader for ever.
TEST_F(Tool, AStalledReaderDoesNotHoldAStop) {
    std::mt19937 random(37);
    std::string stream = "YUV4MPEG2 W720 H576 F25:1 It C420jpeg\n";
    std::string samples(720 * 576 * 3 / 2, '\0');
    for (int f = 0; f < 8; ++f) {
        for (char& c : samples) c = static_cast<char>(random());
        stream += "FRAME\n" + samples;
    }
    write_file(path("in.y4m"), stream);
    for (const char* threads : {"1", "4"}) {
        Spawned tool = spawn({"-q", "--threads", threads, "in.y4m", "-"}, "|", "/dev/null");
        ASSERT_GT(tool.pid, 0);
        // The pipe full: the tool waits for its reader, which never reads.
        int queued = 0;
        for (int tries = 0; tries < 3000 && queued < 16384; ++tries) {
            ioctl(tool.output, FIONREAD, &queued);
            usleep(1000);
        }
        kill(tool.pid, SIGTERM);
        // A deadline, so that a tool that never ends fails the test instead of hanging it.
        int status = 0;
        pid_t ended = 0;
        for (int tries = 0; tries < 300 && ended == 0; ++tries) {
            ended = waitpid(tool.pid, &status, WNOHANG);
            if (ended == 0) usleep(100000);
        }
        if (ended == 0) {
            kill(tool.pid, SIGKILL);
            waitpid(tool.pid, &status, 0);
        }
        for (int fd : {tool.input, tool.unread, tool.output}) close(fd);
        Result r;
        r.err = read_file(path("stderr.txt"));
        ASSERT_NE(ended, 0) << "threads " << threads << ": still running 30 s after SIGTERM";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143)
            << "threads " << threads << ": status " << status << ", " << r.err;
        EXPECT_NE(r.err.find("interrupted by SIGTERM (standard output took no byte for 1 s"),
                  std::string::npos)
            << "threads " << threads << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// A signal at any moment of a run from file to file: the run ends whole (exit 0) or stopped at a
// whole frame (exit 130 or 143), having written what the run over the frames it read gives.
TEST_F(Tool, StopSignalsNeverLeaveATornFrame) {
    std::mt19937 random(31);
    const int width = 720, height = 576;
    std::string stream = "YUV4MPEG2 W720 H576 F25:1 It C420jpeg\n";
    std::string samples(static_cast<size_t>(width * height * 3 / 2), '\0');
    for (int f = 0; f < 16; ++f) {
        for (size_t k = 0; k + 4 <= samples.size(); k += 4) {
            const uint32_t word = random();
            std::memcpy(&samples[k], &word, 4);
        }
        stream += "FRAME\n" + samples;
    }
    write_file(path("in.y4m"), stream);
    ASSERT_EQ(run("-q -m 2004 --rate field in.y4m want.y4m").code, 0);
    const std::string want = read_file(path("want.y4m"));
    const size_t header_bytes = want.find('\n') + 1, frame_bytes = 6 + samples.size();
    int stopped = 0;
    for (int delay_us : {0, 1000, 3000, 6000, 10000, 20000, 40000, 80000}) {
        const int signal_number = delay_us % 2000 == 0 ? SIGTERM : SIGINT;
        const std::string what = "after " + std::to_string(delay_us) + " us";
        fs::remove(path("out.y4m"));
        Spawned tool = spawn({"-q", "-m", "2004", "--rate", "field", "--threads", "3", "in.y4m"},
                             "out.y4m", "/dev/null");
        ASSERT_GT(tool.pid, 0);
        // From its header on: a signal before the tool set its handlers ends it as any process.
        ASSERT_TRUE(wait_for_size(path("out.y4m"), header_bytes)) << what;
        usleep(static_cast<useconds_t>(delay_us));
        kill(tool.pid, signal_number);
        const Result r = wait_for(tool);
        const std::string out = read_file(path("out.y4m"));
        if (r.code == 0) {
            EXPECT_TRUE(out == want) << what;
            continue;
        }
        ++stopped;
        EXPECT_EQ(r.code, 128 + signal_number) << what << ": signal " << r.signal << ", " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        if (out.empty()) continue;  // stopped before its header
        ASSERT_GE(out.size(), header_bytes) << what;
        EXPECT_EQ((out.size() - header_bytes) % (2 * frame_bytes), 0u)
            << what << ": " << out.size();
        // Both outputs of each frame read, as the run over those frames alone gives them.
        const size_t read = (out.size() - header_bytes) / (2 * frame_bytes);
        if (read == 0) {
            EXPECT_TRUE(out == want.substr(0, header_bytes)) << what;
            continue;
        }
        write_file(path("read.y4m"), stream.substr(0, stream.find('\n') + 1 + read * frame_bytes));
        ASSERT_EQ(run("-q -m 2004 --rate field read.y4m want_read.y4m").code, 0) << what;
        EXPECT_TRUE(out == read_file(path("want_read.y4m"))) << what << ": " << read << " frames";
    }
    std::printf("stopped by the signal in %d of 8 runs\n", stopped);
}

// A closed pipe ends the tool silently by SIGPIPE (status 141 in a shell), also when the parent
// left SIGPIPE ignored.
TEST_F(Tool, ClosedPipeEndsTheToolSilently) {
    write_file(path("in.y4m"), to_y4m(make_sequence(6, 2), kHeader));
    for (const bool ignored : {false, true}) {
        for (const char* threads : {"1", "3"}) {
            Spawned tool = spawn({"-q", "--threads", threads, "in.y4m", "-"}, "", "", ignored);
            const Result r = wait_for(tool);
            EXPECT_EQ(r.signal, SIGPIPE) << "ignored " << ignored << ", threads " << threads
                                         << ": exit " << r.code << ", " << r.err;
            EXPECT_EQ(r.err, "") << "ignored " << ignored;
        }
    }
}

// Whether the tests run under a sanitizer or valgrind, whose memory the tool's child inherits.
// Valgrind is asked when the test runs (it preloads its own libraries): the same build runs
// with and without it, whether or not its headers were there when it was compiled.
bool memory_tool_runs() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "vgpreload") != nullptr;
#endif
}

// Frame buffers come with frames: a header announcing 16384x16384 4:4:4 (768 MiB a frame) with
// no frame, or with a frame cut short, is told as such, from a file or a pipe, without the
// tool ever holding a frame's worth of memory.
TEST_F(Tool, FramesAreAllocatedAsTheyArrive) {
    const std::string header = "YUV4MPEG2 W16384 H16384 F25:1 It C444\n";
    struct Case {
        std::string name;
        std::string input;
        std::string args;
        std::string excerpt;
    };
    const Case cases[] = {
        {"header alone, file", header, "in.y4m out.y4m",
         "in.y4m: no frames after the stream header"},
        {"header alone, pipe", header, "- out.y4m", "standard input: no frames after the stream"},
        {"frame cut short, file", header + "FRAME\n" + std::string(5000, 'x'), "in.y4m out.y4m",
         "in.y4m: frame 0: truncated: 5000 of 805306368 sample bytes"},
        {"frame cut short, pipe", header + "FRAME\n" + std::string(5000, 'x'), "- out.y4m",
         "standard input: frame 0: truncated: 5000 of 805306368 sample bytes"},
        {"reference method, pipe", header + "FRAME\n" + std::string(5000, 'x'),
         "-m 2004 --rate field - out.y4m", "frame 0: truncated"},
    };
    for (const Case& c : cases) {
        write_file(path("in.y4m"), c.input);
        const Result r = run("-q " + c.args, c.args[0] == '-' ? "in.y4m" : "");
        EXPECT_EQ(r.code, 4) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.excerpt), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        // Under a sanitizer or valgrind the test's own memory, inherited by the child it forks,
        // would dwarf the tool's.
        if (!memory_tool_runs()) {
            EXPECT_LT(r.peak_kib, 64 * 1024) << c.name << ": peak resident memory in KiB";
        }
        const std::string out = read_file(path("out.y4m"));
        EXPECT_EQ(y4m::scan(std::vector<uint8_t>(out.begin(), out.end())).frames, 0u) << c.name;
    }
}

// Threads that cannot be started (here for want of address space for their stacks) leave the
// run to those that did: the output is the one thread's, or, when memory is short for frames
// too, the run stops at a whole frame with exit 1 and one line. Never an abort.
TEST_F(Tool, ThreadsThatCannotStartLeaveTheRunToThoseThatDid) {
    // A sanitizer reserves more address space than any limit here leaves.
    if (memory_tool_runs()) GTEST_SKIP() << "address-space limits do not apply under a sanitizer";
#if defined(DEINT_TOOL_EMULATED)
    GTEST_SKIP() << "the limit would meet the emulator's address space, not the tool's threads";
#endif
    const std::vector<Plain> frames = make_sequence(12, 5);
    write_file(path("in.y4m"), to_y4m(frames, kHeader));
    ASSERT_EQ(run("-q -m 2004 --rate field --threads 1 in.y4m want.y4m").code, 0);
    const std::string want = read_file(path("want.y4m"));
    for (const char* kib : {"60000", "200000"})
        for (const char* threads : {"4", "64", "256"}) {
            const std::string what = std::string("ulimit -v ") + kib + ", --threads " + threads;
            fs::remove(path("out.y4m"));
            const Result r =
                run(std::string("-q -m 2004 --rate field --threads ") + threads + " in.y4m out.y4m",
                    "", std::string("ulimit -v ") + kib + " && ");
            const std::string out = read_file(path("out.y4m"));
            if (r.code == 0) {
                EXPECT_TRUE(out == want) << what;
                EXPECT_EQ(r.err, "") << what;
                continue;
            }
            EXPECT_EQ(r.code, 1) << what << ": " << r.err;
            EXPECT_NE(r.err.find("out of memory for a 48x40 4:2:0 frame (3 KiB)"),
                      std::string::npos)
                << what << ": " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
            EXPECT_TRUE(want.compare(0, out.size(), out) == 0)
                << what << ": not what one thread wrote";
            const y4m::ScanResult scan = y4m::scan(std::vector<uint8_t>(out.begin(), out.end()));
            EXPECT_TRUE(scan.status.ok()) << what << ": " << scan.status.error;
        }
}

// A run needs what it documents, N + 7 frames and about a megabyte a thread, whatever N: under an
// address-space limit of that (and a fixed allowance for the program and its libraries), 1 to 64
// threads all succeed with the bytes of one thread. Thread stacks of the stack limit's size or a
// malloc arena a thread (64 MiB of address space each) would not fit.
TEST_F(Tool, MemoryUnderALimitIsFramesAndASmallConstantPerThread) {
    if (memory_tool_runs()) GTEST_SKIP() << "address-space limits do not apply under a sanitizer";
#if defined(DEINT_TOOL_EMULATED)
    GTEST_SKIP() << "the limit would meet the emulator's address space, not the tool's";
#endif
    std::mt19937 random(47);
    const size_t frame_bytes = 720 * 576 * 3 / 2;
    std::string stream = "YUV4MPEG2 W720 H576 F25:1 It C420jpeg\n";
    std::string samples(frame_bytes, '\0');
    for (int f = 0; f < 24; ++f) {
        for (size_t k = 0; k + 4 <= samples.size(); k += 4) {
            const uint32_t word = random();
            std::memcpy(&samples[k], &word, 4);
        }
        stream += "FRAME\n" + samples;
    }
    write_file(path("in.y4m"), stream);
    ASSERT_EQ(run("-q -m 2004 --rate field --threads 1 in.y4m want.y4m").code, 0);
    const std::string want = read_file(path("want.y4m"));
    for (const size_t threads : {1, 4, 16, 64}) {
        const size_t kib = 24 * 1024 + (threads + 7) * (frame_bytes + 1023) / 1024 + threads * 1536;
        const std::string what =
            "ulimit -v " + std::to_string(kib) + ", --threads " + std::to_string(threads);
        fs::remove(path("out.y4m"));
        const Result r =
            run("-q -m 2004 --rate field --threads " + std::to_string(threads) + " in.y4m out.y4m",
                "", "ulimit -v " + std::to_string(kib) + " && ");
        EXPECT_EQ(r.code, 0) << what << ": " << r.err;
        EXPECT_TRUE(read_file(path("out.y4m")) == want) << what;
    }
}

TEST_F(Tool, ProgressiveInputPassesThroughWithANote) {
    const std::vector<Plain> frames = make_sequence(2, 4);
    const std::string input = to_y4m(frames, "YUV4MPEG2 W48 H40 F25:1 Ip");
    write_file(path("in.y4m"), input);
    Result r = run("in.y4m out.y4m");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(read_file(path("out.y4m")), input);
    EXPECT_NE(r.err.find("note: input is progressive"), std::string::npos) << r.err;
    r = run("-q in.y4m out.y4m");
    EXPECT_EQ(r.err, "");
    // A forced field deinterlaces anyway.
    r = run("--keep bottom -m bob in.y4m out.y4m");
    const std::vector<Plain> got = from_y4m(read_file(path("out.y4m")));
    Plain want = frames[1];
    call_library(want, nullptr, Field::kBottom, DEINT_BOB);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(same_picture(got[1], want));
}

TEST_F(Tool, RawInAndOut) {
    const std::vector<Plain> frames = make_sequence(2, 6);
    // A raw stream is a y4m stream without its header and FRAME lines.
    auto raw_of = [](const std::vector<Plain>& f) {
        const std::string header = "YUV4MPEG2 W48 H40";
        const std::string text = to_y4m(f, header);
        std::string raw;
        for (size_t k = 0; k < f.size(); ++k)
            raw += text.substr(header.size() + 1 + k * kFrameBytes + 6, kFrameBytes - 6);
        return raw;
    };
    write_file(path("in.yuv"), raw_of(frames));
    const Result r = run("--size 48x40 --chroma 420 -m bob in.yuv out.yuv");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<Plain> want = frames;
    for (Plain& f : want) call_library(f, nullptr, Field::kTop, DEINT_BOB);
    EXPECT_EQ(read_file(path("out.yuv")), raw_of(want));
}

TEST_F(Tool, PsnrSnapshotAndMap) {
    const std::vector<Plain> frames = make_sequence(3, 8);
    write_file(path("in.y4m"), to_y4m(frames, kHeader));
    write_file(path("truth.y4m"), to_y4m(frames, "YUV4MPEG2 W48 H40 F25:1 Ip"));
    // Method 2008 leaves luma unchanged, so luma PSNR against the input is infinite.
    Result r = run("-m try --psnr in.y4m in.y4m out.y4m");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("PSNR Y inf U ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("over 3 frames"), std::string::npos) << r.out;
    // Against the input as the truth, line averaging loses something on every plane.
    r = run("-m bob --psnr truth.y4m --snapshot 2 --png snap.png --map map.png in.y4m out.y4m");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
    for (const char* png : {"snap.png", "map.png"})
        EXPECT_EQ(read_file(path(png)).substr(0, 8), "\x89PNG\r\n\x1a\n") << png;
}

TEST_F(Tool, DemoPrintsEveryMethodAndWritesAPicture) {
    const Result r = run("--demo --png demo.png -m frame-sad-4tap");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_file(path("demo.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
    for (const char* row :
         {"\n0 ", "\n2002 ", "\n2003 ", "\n2004 ", "\n2005 ", "\n2006 ", "\n2007 ", "\n2008 "})
        EXPECT_NE(r.out.find(row), std::string::npos) << row;
    // By definition line averaging rebuilds every block and method 2008 none.
    const size_t bob = r.out.find("\n0 "), try_row = r.out.find("\n2008 ");
    EXPECT_NE(r.out.substr(bob, r.out.find('\n', bob + 1) - bob).find("100.0%"), std::string::npos);
    EXPECT_NE(r.out.substr(try_row, r.out.find('\n', try_row + 1) - try_row).find(" 0.0%"),
              std::string::npos);
    EXPECT_NE(r.out.find("demo.png"), std::string::npos);
}

}  // namespace
