// SPDX-License-Identifier: BSD-2-Clause
// stream_output.h: the output side of a stream run: its header (checked to read back), the file,
// each frame written whole, and a regular file cut back to its last whole frame on a failure.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "cli.h"
#include "options.h"
#include "sequencer.h"
#include "stream_input.h"
#include "y4m.h"

namespace tool {

class StreamOutput {
public:
    StreamOutput(const Options& options, const StreamInput& input);

    Outcome plan_header();  // the input's header, progressive, at the output's rate
    Outcome open();         // creates the output and writes its header
    Outcome write(const OutputFrame& out);
    Outcome flush();
    Outcome close();  // a file by name; standard output stays open

    // SIGINT or SIGTERM: a regular file cut back to its last whole frame. Says what it kept
    // ("kept N whole frames", or why not); empty when the output is no regular file.
    std::string cut_to_whole();

    size_t written() const { return written_; }
    bool to_stdout() const { return to_stdout_; }
    bool opened() const { return file_ != nullptr; }

private:
    Outcome write_failure();  // cuts a regular output file back to its last whole frame

    const Options& options_;
    const StreamInput& input_;
    y4m::StreamHeader header_;
    bool to_stdout_ = false;
    std::string name_;
    File file_;
    bool regular_ = false;
    off_t whole_ = 0;  // bytes of the header and the frames written whole
    std::unique_ptr<y4m::FileSink> sink_;
    std::unique_ptr<y4m::FrameWriter> writer_;
    size_t written_ = 0;
};

}  // namespace tool
