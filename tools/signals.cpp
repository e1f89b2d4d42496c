// SPDX-License-Identifier: BSD-2-Clause
// signals.cpp: the tool's signal dispositions and the stop request that SIGINT and SIGTERM set.
#include "signals.h"

#include <atomic>
#include <csignal>

namespace tool {
namespace {

// Set from the handler, read by the frame loop and by a read that a signal interrupted.
std::atomic<int> requested_stop{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores to it");

extern "C" void request_stop(int signal_number) { requested_stop.store(signal_number); }

}  // namespace

void install_signal_handlers() {
    struct sigaction stop {};
    stop.sa_handler = request_stop;
    sigemptyset(&stop.sa_mask);
    // No SA_RESTART: a read waiting on a pipe returns, so the run stops without more input.
    // SA_RESETHAND: a second signal ends the tool at once.
    stop.sa_flags = SA_RESETHAND;
    for (const int signal_number : {SIGINT, SIGTERM}) {
        // A signal ignored on entry (a shell's background job) stays ignored.
        struct sigaction old {};
        if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &stop, nullptr);
    }
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_IGN);
}

int stop_signal() { return requested_stop.load(); }

}  // namespace tool
