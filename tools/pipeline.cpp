// SPDX-License-Identifier: BSD-2-Clause
// pipeline.cpp: the frame pool, and the executors: one on the caller's thread, one with
// workers and a writer thread.
#include "pipeline.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <csignal>
#include <exception>
#include <new>
#include <system_error>

namespace tool {

struct FramePool::State {
    explicit State(const y4m::Format& f, size_t cap) : format(f), capacity(cap) {}
    const y4m::Format format;
    const size_t capacity;
    std::mutex mutex;
    std::condition_variable returned;
    std::vector<std::unique_ptr<Frame>> free_frames;
    std::vector<std::unique_ptr<Plane>> free_planes[2];  // luma, chroma
    size_t frames = 0;                                   // allocated, free or in use
    size_t planes[2] = {};  // the same for the luma and the chroma planes (or about to be)
    bool stopped = false;
};

FramePool::FramePool(const y4m::Format& format, size_t capacity)
    : state_(std::make_shared<State>(format, capacity)) {}

FramePtr FramePool::acquire() {
    std::unique_lock lock(state_->mutex);
    state_->returned.wait(lock, [&] {
        return state_->stopped || !state_->free_frames.empty() || state_->capacity == 0 ||
               state_->frames < state_->capacity;
    });
    if (state_->stopped) return nullptr;
    std::unique_ptr<Frame> frame;
    if (!state_->free_frames.empty()) {
        frame = std::move(state_->free_frames.back());
        state_->free_frames.pop_back();
    } else {
        // Room to take every frame back without allocating: the deleter must not throw.
        state_->free_frames.reserve(state_->frames + 1);
        frame = std::make_unique<Frame>(state_->format);
        ++state_->frames;
    }
    lock.unlock();
    // The deleter holds the pool's state, so a frame may outlive the pool object.
    return FramePtr(frame.release(), [state = state_](Frame* f) {
        std::lock_guard guard(state->mutex);
        state->free_frames.emplace_back(f);
        state->returned.notify_one();
    });
}

PlanePtr FramePool::acquire_plane(int p) {
    const int kind = p == 0 ? 0 : 1;  // both chroma planes have one shape
    std::unique_lock lock(state_->mutex);
    std::vector<std::unique_ptr<Plane>>& free = state_->free_planes[kind];
    std::unique_ptr<Plane> plane;
    if (!free.empty()) {
        plane = std::move(free.back());
        free.pop_back();
    } else {
        free.reserve(state_->planes[kind] + 1);
        ++state_->planes[kind];
        lock.unlock();
        plane = std::make_unique<Plane>(Frame::make_plane(state_->format, p));
    }
    return PlanePtr(plane.release(), [state = state_, kind](Plane* released) {
        std::lock_guard guard(state->mutex);
        state->free_planes[kind].emplace_back(released);
    });
}

void FramePool::stop() {
    std::lock_guard guard(state_->mutex);
    state_->stopped = true;
    state_->returned.notify_all();
}

struct TaskState {
    bool done = false;
};

namespace {

Outcome out_of_memory() { return failure(kExitInternal, "out of memory"); }

// Everything on the caller's thread, at once: tasks when submitted, outputs when given.
class InlineExecutor final : public Executor {
public:
    explicit InlineExecutor(Emit emit) : emit_(std::move(emit)) {}
    Task submit(std::function<void()> work, std::initializer_list<Task>) override {
        work();
        return nullptr;
    }
    Outcome emit(PendingOutput out) override {
        if (!failure_.ok()) return failure_;
        failure_ = emit_({out.input.get(), *out.output, out.kept});
        return failure_;
    }
    Outcome drain() override { return failure_; }
    Outcome status() override { return failure_; }

private:
    Emit emit_;
    Outcome failure_;
};

// Workers take tasks in order; one writer thread takes the output frames in order, waits for
// each one's task and hands it on. One lock guards the queues and the tasks' states; each kind
// of waiter has its own condition, so that a change wakes only those it concerns.
class ThreadedExecutor final : public Executor {
    static constexpr size_t kStartHeadroom = size_t{16} << 20;

public:
    // Starts the writer and up to `workers` workers: as many as the system lets start.
    ThreadedExecutor(int workers, Emit emit, std::function<void()> on_stop)
        : emit_(std::move(emit)), on_stop_(std::move(on_stop)) {
        threads_.reserve(static_cast<size_t>(workers) + 1);
        // The threads start with SIGINT and SIGTERM blocked, so that these reach the reading
        // thread: a read waiting on a pipe returns, and no frame write is cut by a handler.
        sigset_t stop_signals, before;
        sigemptyset(&stop_signals);
        sigaddset(&stop_signals, SIGINT);
        sigaddset(&stop_signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stop_signals, &before);
        // Address space held back while the threads start: where a limit stops them, their
        // stacks must not have taken the room the run's own buffers and tasks need after.
        void* headroom = mmap(nullptr, kStartHeadroom, PROT_NONE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        try {
            threads_.emplace_back([this] { write_loop(); });
            for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work_loop(); });
        } catch (const std::system_error&) {
            // No memory for another thread's stack, or a process limit: the run goes on
            // with the threads that did start.
        } catch (const std::bad_alloc&) {
        }
        if (headroom != MAP_FAILED) munmap(headroom, kStartHeadroom);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    // Whether the writer and at least one worker run.
    bool running() const { return threads_.size() >= 2; }
    ~ThreadedExecutor() override {
        {
            std::lock_guard guard(mutex_);
            shutdown_ = true;
        }
        task_queued_.notify_all();
        task_done_.notify_all();
        writer_wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    Task submit(std::function<void()> work, std::initializer_list<Task> after) override {
        auto task = std::make_shared<TaskState>();
        {
            std::lock_guard guard(mutex_);
            tasks_.push_back({std::move(work), std::vector<Task>(after), task});
        }
        task_queued_.notify_one();
        return task;
    }
    Outcome emit(PendingOutput out) override {
        {
            std::lock_guard guard(mutex_);
            if (!failure_.ok()) return failure_;
            outputs_.push_back(std::move(out));
        }
        writer_wake_.notify_one();
        return {};
    }
    Outcome drain() override {
        std::unique_lock lock(mutex_);
        drained_.wait(lock, [&] { return outputs_.empty() && !writing_; });
        return failure_;
    }
    Outcome status() override {
        std::lock_guard guard(mutex_);
        return failure_;
    }

private:
    struct Item {
        std::function<void()> work;
        std::vector<Task> after;
        Task state;
    };

    static bool done(const Task& task) { return !task || task->done; }

    void work_loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            task_queued_.wait(lock, [&] { return shutdown_ || !tasks_.empty(); });
            if (shutdown_) return;
            Item item = std::move(tasks_.front());
            tasks_.pop_front();
            // Earlier tasks only: each has been taken by a worker already, or is done.
            const auto ready = [&] {
                for (const Task& t : item.after)
                    if (!done(t)) return false;
                return true;
            };
            if (!ready()) {
                ++waiting_;
                task_done_.wait(lock, [&] { return shutdown_ || ready(); });
                --waiting_;
                if (shutdown_) return;
            }
            if (failure_.ok()) {
                lock.unlock();
                item.work();          // copies and library calls: nothing that throws
                item.work = nullptr;  // lets go of the frames it held
                lock.lock();
            }
            item.state->done = true;
            if (waiting_ > 0) task_done_.notify_all();
            if (!outputs_.empty() && outputs_.front().after == item.state)
                writer_wake_.notify_one();
        }
    }

    void write_loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            writer_wake_.wait(lock, [&] {
                return shutdown_ || (!outputs_.empty() && done(outputs_.front().after));
            });
            if (shutdown_) return;
            PendingOutput out = std::move(outputs_.front());
            outputs_.pop_front();
            writing_ = true;
            if (failure_.ok()) {
                lock.unlock();
                Outcome outcome;
                try {
                    outcome = emit_({out.input.get(), *out.output, out.kept});
                } catch (const std::bad_alloc&) {
                    outcome = out_of_memory();
                } catch (const std::exception& e) {
                    outcome = failure(kExitInternal, std::string("internal error: ") + e.what());
                }
                out = {};  // the frames go back to the pool
                lock.lock();
                if (!outcome.ok() && failure_.ok()) {
                    failure_ = outcome;
                    on_stop_();
                }
            }
            out = {};
            writing_ = false;
            if (outputs_.empty()) drained_.notify_all();
        }
    }

    Emit emit_;
    std::function<void()> on_stop_;
    std::mutex mutex_;
    std::condition_variable task_queued_;  // workers: a task to take
    std::condition_variable task_done_;    // workers waiting for an earlier task
    std::condition_variable writer_wake_;  // the writer: an output frame, or its task done
    std::condition_variable drained_;      // drain(): no output frame left
    std::deque<Item> tasks_;
    std::deque<PendingOutput> outputs_;
    int waiting_ = 0;  // workers waiting on task_done_
    bool writing_ = false;
    bool shutdown_ = false;
    Outcome failure_;
    std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<Executor> make_executor(int threads, Executor::Emit emit,
                                        std::function<void()> on_stop) {
    if (threads > 1) {
        auto threaded = std::make_unique<ThreadedExecutor>(threads, emit, std::move(on_stop));
        if (threaded->running()) return threaded;
    }
    // One thread asked for, or no other thread could start.
    return std::make_unique<InlineExecutor>(std::move(emit));
}

void limit_thread_memory() {
#if defined(M_ARENA_MAX)
    // One arena: the frames come from the reading thread, the workers allocate next to nothing.
    mallopt(M_ARENA_MAX, 1);
#endif
#if defined(__GLIBC__)
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        if (pthread_attr_setstacksize(&attributes, kThreadStack) == 0)
            pthread_setattr_default_np(&attributes);
        pthread_attr_destroy(&attributes);
    }
#endif
}

int available_threads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? static_cast<int>(hardware) : 1;
}

}  // namespace tool
