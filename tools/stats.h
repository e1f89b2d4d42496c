// SPDX-License-Identifier: BSD-2-Clause
// stats.h: --stats: a CSV row per output frame (its input frame, the field kept, the share of
// 16x8 luma blocks rebuilt, whether it passed through) and a one-line summary of the run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cli.h"
#include "sequencer.h"

namespace tool {

// The columns, in order:
//   output          output frame number, from 1 (as --snapshot counts)
//   input           input frame number, from 0 (as --start counts)
//   field           the field kept: top, bottom, or none for a frame passed through
//   rebuilt_blocks  16x8 luma blocks of the block walk (16 columns, eight missing lines) in
//                   which any missing-field sample differs from the input frame's
//   blocks          blocks of that walk over the frame; 0 for a frame passed through
//   rebuilt_percent 100 x rebuilt_blocks / blocks, two decimals (0.00 when blocks is 0)
//   passed_through  yes or no
inline constexpr const char* kStatsColumns =
    "output,input,field,rebuilt_blocks,blocks,rebuilt_percent,passed_through";

class FrameStats {
public:
    FrameStats() = default;
    FrameStats(const FrameStats&) = delete;
    FrameStats& operator=(const FrameStats&) = delete;
    ~FrameStats();

    // Creates `path` ("-": standard output) and writes the column names.
    Outcome open(const std::string& path);
    // The row of output frame `output_number`.
    Outcome add(size_t output_number, const OutputFrame& out);
    // Flushes and closes the file.
    Outcome close();

    // "31 output frames from 31 input frames in 0.05 s (620.0 frames/s); 16x8 luma blocks
    // rebuilt: 120 of 930 (12.90%)", timed from open().
    std::string summary() const;

private:
    Outcome write_failure() const;
    Outcome write_row(const std::string& row);

    std::string name_;
    std::FILE* file_ = nullptr;
    bool owned_ = false;    // not standard output
    bool regular_ = false;  // a regular file, cut back to its whole rows on a failure
    off_t whole_ = 0;       // bytes of the whole rows written
    std::chrono::steady_clock::time_point start_;
    size_t rows_ = 0;
    size_t inputs_ = 0;
    int64_t last_input_ = -1;
    uint64_t rebuilt_ = 0;
    uint64_t blocks_ = 0;
};

}  // namespace tool
