// SPDX-License-Identifier: BSD-2-Clause
// named_files.h: the files one run names (input, reference, output, side files) kept apart:
// nothing the run writes may be another file of the run.
#pragma once

#include "cli.h"
#include "options.h"

namespace tool {

// Refuses (exit 2, naming both options) a run in which a file it writes is a file it reads or
// another file it writes: OUTPUT, --stats, --png and --map against INPUT, --psnr and each other.
// Files are the same when they are one regular file (device and inode: hard links, '-' as a
// redirected standard input or output) or, when they do not exist yet, when their resolved paths
// are the same. Devices, pipes and sockets are exempt (/dev/null may be named twice); the two
// files read (INPUT and --psnr) may be the same. Call before anything is opened for writing.
Outcome check_distinct_files(const Options& options);

}  // namespace tool
