// SPDX-License-Identifier: BSD-2-Clause
// cli.h: what the command-line tool shares between its parts: exit codes, the outcome of a
// step and the one-line messages.
#pragma once

#include <string>

namespace tool {

// Exit codes, documented in --help and the README.
enum ExitCode : int {
    kExitOk = 0,
    kExitInternal = 1,  // out of memory or another unexpected failure
    kExitUsage = 2,     // bad arguments: unknown option or method, bad --size, ...
    kExitOpen = 3,      // an input or reference file cannot be opened or read
    kExitBadInput = 4,  // malformed, truncated or empty input, or one whose output header
                        // could not be read back
    kExitWrite = 5,     // the output or a PNG cannot be created or written
    kExitMismatch = 6,  // the --psnr reference or --snapshot frame does not fit the stream
    // 128 + the signal, as a shell reports a process that a signal ended.
    kExitInterrupted = 130,  // SIGINT: stopped at a whole frame
    kExitBrokenPipe = 141,   // SIGPIPE ends the tool itself, silently: never returned
    kExitTerminated = 143,   // SIGTERM: stopped at a whole frame
};

// What a step of the tool gives back: success, or the exit code and one-line message (without
// the program name) of its failure.
struct [[nodiscard]] Outcome {
    ExitCode code = kExitOk;
    std::string message;

    bool ok() const { return code == kExitOk; }
};

inline Outcome failure(ExitCode code, std::string message) { return {code, std::move(message)}; }

// Prints "deinterlace: MESSAGE" on stderr as one line of printable text: every byte outside
// printable ASCII (of a file name, an argument) is shown as \xHH.
void print_error(const std::string& message);
// Prints "deinterlace: note: MESSAGE" on stderr as print_error does.
void print_note(const std::string& message);
// Prints a failure's message; returns the outcome's exit code.
int exit_with(const Outcome& outcome);

}  // namespace tool
