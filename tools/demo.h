// SPDX-License-Identifier: BSD-2-Clause
// demo.h: --demo: a synthetic interlaced sequence run through every method.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame_buffer.h"
#include "methods.h"

namespace tool {

struct DemoOptions {
    std::string png;                          // where the comparison picture goes
    int32_t picture_method = kDefaultMethod;  // shown beside line averaging in the picture
};

// Progressive pictures of a scene: a textured still background with fine horizontal detail,
// static areas and objects moving at several speeds. Picture t is the scene at field time t.
std::vector<std::unique_ptr<Frame>> synthesise_progressive(const y4m::Format& format, int count);
// Interlaced frame n weaves the even rows of picture 2n with the odd rows of picture 2n + 1
// (top field first).
std::vector<std::unique_ptr<Frame>> interlace(const std::vector<std::unique_ptr<Frame>>& pictures);

// Prints the table on standard output and writes the picture; returns an exit code.
int run_demo(const DemoOptions& options);

}  // namespace tool
