// cli.h: what the command-line tool shares between its parts: exit codes and messages.
#pragma once

#include <string>

namespace tool {

// Exit codes, documented in --help.
enum ExitCode : int {
    kExitOk = 0,
    kExitInternal = 1,  // out of memory or another unexpected failure
    kExitUsage = 2,     // bad arguments: unknown option or method, bad --size, ...
    kExitOpen = 3,      // an input or reference file cannot be opened or read
    kExitBadInput = 4,  // malformed or truncated input: bad header, short frame, size mismatch
    kExitWrite = 5,     // the output or a PNG cannot be created or written
    kExitMismatch = 6,  // the --psnr reference or --snapshot frame does not fit the stream
};

// Prints "deinterlace: MESSAGE" on stderr as one line.
void print_error(const std::string& message);
// Prints "deinterlace: note: MESSAGE" on stderr as one line.
void print_note(const std::string& message);

}  // namespace tool
