// SPDX-License-Identifier: BSD-2-Clause
// pipeline.h: how the sequencer's steps are carried out: frame buffers from a bounded pool,
// library calls as tasks (on the caller's thread, or on workers), and output frames handed on
// in order (by the caller, or by a writer thread).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cli.h"
#include "frame_buffer.h"
#include "y4m.h"

namespace tool {

// A frame buffer of a pool: it goes back to the pool when the last holder lets go.
using FramePtr = std::shared_ptr<Frame>;
using PlanePtr = std::shared_ptr<Plane>;

// Frame buffers of one format, allocated as they are first needed and reused after. With a
// capacity, acquire() waits while that many are in use (back-pressure on the reader), until one
// comes back or stop() is called.
class FramePool {
public:
    FramePool(const y4m::Format& format, size_t capacity);  // capacity 0: no bound
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // A buffer, or null once stopped; std::bad_alloc when memory runs out.
    FramePtr acquire();
    // Planes shaped as plane `p` of a frame (the planes of a frame kept as delivered); never
    // waits.
    PlanePtr acquire_plane(int p);
    // Wakes and fails every acquire() from now on.
    void stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Whether a task is done; null: nothing to wait for.
struct TaskState;
using Task = std::shared_ptr<TaskState>;

// One output frame as the sequencer hands it on: what OutputFrame will point at, and the
// task that computes it.
struct PendingOutput {
    Task after;
    FramePtr input;  // null when the input was rewritten in place
    FramePtr output;
    std::optional<Field> kept;
};

// One output frame: the input frame as delivered (when the run still holds it, see
// SequencerSettings::keep_input), what became of it, and the field kept (none when it passed
// through unchanged).
struct OutputFrame {
    const Frame* input;
    const Frame& output;
    std::optional<Field> kept;
};

// Runs tasks and hands output frames on. Tasks start in the order submitted and each waits only
// for tasks submitted before it, so every task runs whatever the number of workers.
class Executor {
public:
    using Emit = std::function<Outcome(const OutputFrame&)>;
    virtual ~Executor() = default;
    // Runs `work` once the tasks of `after` are done.
    virtual Task submit(std::function<void()> work, std::initializer_list<Task> after) = 0;
    // Hands an output frame to the emit function once its task is done, in the order given.
    // Returns the first failure of an emit so far: the run stops there.
    virtual Outcome emit(PendingOutput output) = 0;
    // Waits until every output frame given so far is handed on; the first failure, if any.
    virtual Outcome drain() = 0;
    // The first failure of an emit so far, without waiting.
    virtual Outcome status() = 0;
};

// threads 1: everything on the caller's thread as it is asked for. More: that many workers
// run the tasks and one more thread hands the output frames on; on a failure `on_stop` is
// called (from that thread) and later tasks are skipped. When fewer threads can be started,
// the run uses those that did; when not even a worker and the writer, the caller's thread.
std::unique_ptr<Executor> make_executor(int threads, Executor::Emit emit,
                                        std::function<void()> on_stop);

// The threads a run uses by default: the processors this process may run on.
int available_threads();

// The memory each thread costs, made small and fixed before any thread starts: a stack of
// kThreadStack bytes (not the stack limit's 8 MiB or more), and no malloc arena of its own
// (glibc reserves 64 MiB of address space for each, which a `ulimit -v` counts). A run with N
// workers then needs its N + 7 frames and about kThreadStack a thread. Call once, early in main.
inline constexpr size_t kThreadStack = 1 << 20;
void limit_thread_memory();

}  // namespace tool
