// SPDX-License-Identifier: BSD-2-Clause
// tool_runner.h: runs the deinterlace program in a scratch directory as a shell would, and
// writes and reads the 48x40 4:2:0 streams of plain frames the tests feed it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plain_frames.h"
#include "y4m.h"

namespace runner {

namespace fs = std::filesystem;
using plain::Plain;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The samples of one frame as a y4m or raw stream holds them.
inline std::string samples_of(const Plain& f) {
    using namespace plain;
    std::string out;
    for (int r = 0; r < kHeight; ++r)
        out.append(reinterpret_cast<const char*>(&f.y[r * kStride]), kWidth);
    for (const auto* plane : {&f.u, &f.v})
        for (int r = 0; r < kHeight / 2; ++r)
            out.append(reinterpret_cast<const char*>(&(*plane)[r * kChromaStride]), kWidth / 2);
    return out;
}

// A stream of plain frames under the given header line, each frame under frame_lines[k] (or
// "FRAME" past its end).
inline std::string to_y4m_tagged(const std::vector<Plain>& frames, const std::string& header_line,
                                 const std::vector<std::string>& frame_lines) {
    std::string out = header_line + "\n";
    for (size_t k = 0; k < frames.size(); ++k)
        out += (k < frame_lines.size() ? frame_lines[k] : "FRAME") + "\n" + samples_of(frames[k]);
    return out;
}

// Every frame under the same frame line.
inline std::string to_y4m(const std::vector<Plain>& frames, const std::string& header_line,
                          const std::string& frame_line = "FRAME") {
    return to_y4m_tagged(frames, header_line, std::vector<std::string>(frames.size(), frame_line));
}

inline std::string to_raw(const std::vector<Plain>& frames) {
    std::string out;
    for (const Plain& f : frames) out += samples_of(f);
    return out;
}

// Reads back a 48x40 4:2:0 stream; fails the test on anything malformed.
inline std::vector<Plain> from_y4m(const std::string& bytes,
                                   y4m::StreamHeader* header_out = nullptr,
                                   std::vector<y4m::FrameHeader>* frame_headers = nullptr) {
    using namespace plain;
    const std::vector<uint8_t> data(bytes.begin(), bytes.end());
    y4m::MemorySource source(data);
    y4m::Y4mReader reader(source);
    y4m::StreamHeader header;
    EXPECT_TRUE(reader.read_header(header).ok());
    if (header_out) *header_out = header;
    std::vector<Plain> frames;
    while (true) {
        Plain f;
        const y4m::PlaneRef planes[3] = {
            {f.y.data(), kStride}, {f.u.data(), kChromaStride}, {f.v.data(), kChromaStride}};
        y4m::FrameHeader frame_header;
        const y4m::ReadResult got = reader.read_frame(planes, frame_header);
        if (got == y4m::ReadResult::kEnd) break;
        EXPECT_EQ(got, y4m::ReadResult::kFrame) << reader.error();
        if (got != y4m::ReadResult::kFrame) break;
        frames.push_back(f);
        if (frame_headers) frame_headers->push_back(frame_header);
    }
    return frames;
}

struct Result {
    int code = -1;   // the exit code; -1 when a signal ended the process
    int signal = 0;  // the signal that ended it, or 0
    std::string out, err;
    long peak_kib = 0;  // largest resident set of the tool (and its shell)
};

// A tool started by ToolTest::spawn: its process, and the pipe to its standard input.
struct Spawned {
    pid_t pid = -1;
    int input = -1;   // the writing end; -1 once closed
    int unread = -1;  // a reading end kept by the test: FIONREAD says what the tool has not read
    int output = -1;  // the reading end of the tool's standard output, when the test keeps it
};

// A scratch directory for one test, removed after it.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/deint_cli_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path path(const std::string& name) const { return dir_ / name; }

    // Runs the tool in the test's directory: `args` as for a shell, standard input from a
    // file of the directory (or nothing), after the shell commands of `prefix` (which may end
    // in a pipe into the tool). The shell redirections of `redirections` come last, so that
    // they replace those of the standard input and output.
    Result run(const std::string& args, const std::string& stdin_name = "",
               const std::string& prefix = "", const std::string& redirections = "") const {
        const std::string command =
            "cd '" + dir_.string() + "' && " + prefix + "'" DEINTERLACE_TOOL "' " + args +
            (prefix.empty() || prefix.back() != '|'
                 ? " < " + (stdin_name.empty() ? std::string("/dev/null") : stdin_name)
                 : std::string()) +
            " > stdout.txt 2> stderr.txt " + redirections;
        Result r;
        const pid_t child = fork();
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (child < 0 || wait4(child, &status, 0, &usage) != child) return r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.peak_kib = usage.ru_maxrss;
        r.out = read_file(path("stdout.txt"));
        r.err = read_file(path("stderr.txt"));
        return r;
    }

    // Starts the tool itself (no shell) in the test's directory with `args`, standard input
    // from a pipe the test writes (or from `stdin_name` when given), standard output to the
    // file `output` (empty: a pipe whose reading end is already closed; "|": a pipe whose
    // reading end the test keeps in Spawned::output and need not read) and standard error to
    // stderr.txt. SIGPIPE is ignored in the tool when `ignore_sigpipe`, as some parents leave it.
    Spawned spawn(const std::vector<std::string>& args, const std::string& output,
                  const std::string& stdin_name = "", bool ignore_sigpipe = false) const {
        int in_pipe[2], out_pipe[2];
        if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return {};
        // Closed before the fork: while the test still held it open, a quick tool could
        // write its whole output into the pipe's buffer and never see the pipe closed.
        const bool keep_output = output == "|";
        if (!keep_output) close(out_pipe[0]);
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(127);
            const int in = stdin_name.empty() ? in_pipe[0] : open(stdin_name.c_str(), O_RDONLY);
            if (keep_output) close(out_pipe[0]);
            const int out = output.empty() || keep_output
                                ? out_pipe[1]
                                : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
                dup2(err, 2) < 0)
                _exit(127);
            for (int fd : {in_pipe[0], in_pipe[1], out_pipe[1]}) close(fd);
            std::signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
            std::vector<char*> argv{const_cast<char*>(DEINTERLACE_TOOL)};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(DEINTERLACE_TOOL, argv.data());
            _exit(127);
        }
        close(out_pipe[1]);
        if (child < 0) {
            close(in_pipe[0]);
            close(in_pipe[1]);
            if (keep_output) close(out_pipe[0]);
            return {};
        }
        return {child, in_pipe[1], in_pipe[0], keep_output ? out_pipe[0] : -1};
    }

    // Closes the tool's input (if still open), waits for it to end and gives its exit code or
    // signal and its standard error.
    Result wait_for(Spawned& tool) const {
        if (tool.input >= 0) close(tool.input);
        if (tool.unread >= 0) close(tool.unread);
        tool.input = tool.unread = -1;
        Result r;
        int status = 0;
        if (tool.pid < 0 || waitpid(tool.pid, &status, 0) != tool.pid) return r;
        if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
        r.err = read_file(path("stderr.txt"));
        return r;
    }

    fs::path dir_;
};

}  // namespace runner
