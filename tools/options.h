// SPDX-License-Identifier: BSD-2-Clause
// options.h: the tool's command line: what it asks for, its parser and its help text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli.h"
#include "deinterlace.h"
#include "sequencer.h"
#include "y4m.h"

namespace tool {

// Everything the command line can ask for. An option is one row of the table in options.cpp
// plus, when it keeps a value, a field here.
struct Options {
    std::string input = "-";
    std::string output = "-";
    int32_t method = kDefaultMethod;
    DeintHostKeep keep = DEINT_HOST_KEEP_AUTO;
    Rate rate = Rate::kFrame;
    std::optional<std::string> size;
    std::optional<std::string> chroma;
    std::string psnr_reference;
    long snapshot = 0;  // 0: none
    std::string png;
    std::string map;
    int64_t start = 0;              // --start: the first input frame written, from 0
    std::optional<int64_t> frames;  // --frames: how many input frames; none: to the end
    bool no_header = false;         // --no-header: FRAME records only
    bool count_frames = false;      // --count-frames
    std::string stats;              // --stats FILE ('-': standard output)
    bool quiet = false;
    int threads = 0;  // 0: as many as the processors available
    bool demo = false;
    bool help = false;
    bool version = false;
    bool list = false;
    std::optional<y4m::Format> raw_format;  // from --size and --chroma
};

// Parses the command line into `options`; a usage failure (exit 2) names the first thing wrong.
Outcome parse_options(int argc, char** argv, Options& options);

// The text of --help: usage, every option of the table, the methods and the exit codes.
std::string help_text();

}  // namespace tool
