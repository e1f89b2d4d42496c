// SPDX-License-Identifier: BSD-2-Clause
// cli.cpp: the tool's one-line messages on stderr, printable text only (names and arguments
// escaped).
#include "cli.h"

#include <cstdio>

#include "y4m.h"

namespace tool {

void print_error(const std::string& message) {
    std::fprintf(stderr, "deinterlace: %s\n", y4m::printable(message).c_str());
}

void print_note(const std::string& message) {
    std::fprintf(stderr, "deinterlace: note: %s\n", y4m::printable(message).c_str());
}

int exit_with(const Outcome& outcome) {
    if (!outcome.ok()) print_error(outcome.message);
    return outcome.code;
}

}  // namespace tool
