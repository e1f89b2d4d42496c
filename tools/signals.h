// SPDX-License-Identifier: BSD-2-Clause
// signals.h: how the tool meets signals: SIGINT and SIGTERM stop a run at a whole frame, a
// closed pipe ends it silently, a file-size limit is a write error.
#pragma once

namespace tool {

// Installs the tool's dispositions: the first SIGINT or SIGTERM asks the run to stop (a second
// one ends the tool at once, as usual); SIGPIPE keeps its default, whatever the parent left, so
// a closed pipe ends the tool silently with status 141; SIGXFSZ is ignored, so a file-size limit
// makes a write fail (EFBIG) and be reported. Call once, before any thread starts.
void install_signal_handlers();

// The signal that asked the run to stop, or 0.
int stop_signal();

}  // namespace tool
