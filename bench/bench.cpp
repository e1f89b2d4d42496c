// SPDX-License-Identifier: BSD-2-Clause
// bench.cpp: every method and back end on 4:2:0 frames, against memcpy, the in-place floor and
// peers.
//
// Names: <what>/<back end or peer>/<method>/<size>/<content>/<hot|cold>, <what> one of memcpy,
// floor, deint (one output frame per input frame), field (the library at one output frame per
// field) and peer (whose <method> is its rate, frame or field). Each case reports
// bytes/s (frame bytes per second) and x_memcpy, its time per frame over the time of one
// memcpy of the same frame bytes at the same temperature, measured beside it in the same
// run. Hot cycles two frames; cold cycles 128 MiB of frames, so every frame comes from memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "backends/backends.h"
#include "deinterlace.h"
#include "frame/methods.h"
#include "frames.h"
#if defined(DEINT_BENCH_PEERS)
#include "peers.h"
#endif

namespace {

using bench::Content;
using bench::FramePool;
using bench::FrameView;
using bench::Geometry;
using bench::Temperature;
using Clock = std::chrono::steady_clock;

constexpr Geometry kGeometries[] = {{720, 576}, {1920, 1080}};
constexpr Content kContents[] = {Content::still, Content::moving, Content::mixed, Content::noisy};
constexpr Temperature kTemperatures[] = {Temperature::hot, Temperature::cold};

// Seconds per memcpy of one frame at temperature t, measured right beside each case (a
// batch before and one after, the faster kept), so that the ratio compares the two under
// the same load of a shared machine. The copies run between two rings of their own that
// live for the whole run; cold batches cover a whole ring, so every copy misses the caches.
double memcpy_seconds(const Geometry& g, Temperature t) {
    static std::map<std::pair<std::string, int>, std::unique_ptr<FramePool>> rings;
    std::unique_ptr<FramePool>& ring = rings[{g.name(), static_cast<int>(t)}];
    if (!ring) ring = std::make_unique<FramePool>(g, Content::still, t);
    const size_t half = ring->count() / 2;
    const size_t frames = std::max<size_t>(2 * ring->count(), (size_t{64} << 20) / g.frame_bytes());
    const auto start = Clock::now();
    for (size_t n = 0; n < frames; ++n) {
        std::memcpy(ring->raw(n + half), ring->raw(n), g.frame_bytes());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / double(frames);
}

// Runs `step(k)` once per iteration and sets the counters from its own wall-clock time.
template <class Step>
void timed_frames(benchmark::State& state, const Geometry& g, Temperature t, Step step) {
    const double copy_before = memcpy_seconds(g, t);
    size_t k = 1;
    const auto start = Clock::now();
    for (auto _ : state) {
        step(k++);
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double copy = std::min(copy_before, memcpy_seconds(g, t));
    const double per_frame = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(g.frame_bytes()));
    state.counters["x_memcpy"] = per_frame / copy;
    state.counters["memcpy_us"] = copy * 1e6;
}

// One frame through a back end's plane routines, as the frame call dispatches them: by the
// method's row of the library's table.
void run_backend(const deint::Backend& k, FrameView cur, FrameView ref, const Geometry& g,
                 const deint::Method& method) {
    using deint::Routine;
    const int32_t w = g.width, h = g.height, cw = w / 2, ch = h / 2;
    const int32_t two_tap = method.taps == deint::Taps::kTwo ? 1 : 0;
    switch (method.routine) {
        case Routine::kNone:
            break;
        case Routine::kLineAverage:
            k.bob(cur.y, w, w, h, 1);
            break;
        case Routine::kFieldSad:
            k.block_field_sad(cur.y, ref.y, w, w, h, 1, two_tap);
            break;
        case Routine::kFrameSad:
            k.block_frame_sad(cur.y, ref.y, w, w, h, 1, two_tap);
            break;
        case Routine::kPair:
            k.block_pair(cur.y, ref.y, w, w, h, 1, two_tap);
            break;
        case Routine::kClamp:
            k.block_clamp(cur.y, ref.y, w, w, h, 1);
            break;
    }
    if (method.chroma == deint::ChromaWork::kClampRows) {
        k.clamp_rows(cur.u, ref.u, cw, cw, ch, 1);
        k.clamp_rows(cur.v, ref.v, cw, cw, ch, 1);
        return;
    }
    k.bob(cur.u, cw, cw, ch, 1);
    k.bob(cur.v, cw, cw, ch, 1);
    if (method.rewrites_partner) {
        k.bob(ref.u, cw, cw, ch, 1);
        k.bob(ref.v, cw, cw, ch, 1);
    }
}

// The shared library through its frame call (the back end it was built with); `field` 0 keeps
// the top field.
void run_library(FrameView cur, FrameView ref, const Geometry& g, int32_t method,
                 int32_t field = 0) {
    DeinterlaceParams job{};
    job.curY = cur.y;
    job.curU = cur.u;
    job.curV = cur.v;
    job.refY = ref.y;
    job.refU = ref.u;
    job.refV = ref.v;
    job.lumaStride = g.width;
    job.chromaStride = g.width / 2;
    job.chromaFormat = 0;
    job.width = g.width;
    job.height = g.height;
    job.field = static_cast<uint32_t>(field);
    job.method = method;
    DeinterlaceSafe(&job);
}

// Hot: frame 1 against frame 0 every time; cold: frame k against frame k - 1 around the ring.
std::pair<FrameView, FrameView> pick(const FramePool& pool, Temperature t, size_t k) {
    if (t == Temperature::hot) return {pool.frame(1), pool.frame(0)};
    return {pool.frame(k), pool.frame(k + pool.count() - 1)};
}

// The methods also timed at field rate, as FFmpeg's filters give in their field modes: one
// output frame per field, each a copy of the input frame deinterlaced in place keeping that
// field. (Methods that keep the reference untouched, so both copies see the same one.)
constexpr int32_t kFieldRateMethods[] = {DEINT_BOB, DEINT_BLOCK_FIELD_SAD_BOB,
                                         DEINT_BLOCK_FIELD_SAD_4TAP};

void run_library_field_rate(FrameView cur, FrameView ref, const Geometry& g, int32_t method,
                            const FramePool& out) {
    for (int32_t field = 0; field < 2; ++field) {
        std::memcpy(out.raw(field), cur.y, g.frame_bytes());
        run_library(out.frame(field), ref, g, method, field);
    }
}

#if defined(DEINT_BENCH_PEERS)
// A peer filter on prepared copies of the pool's frames: only push and pull are timed.
void run_peer(benchmark::State& state, const Geometry& g, Content c, Temperature t,
              const bench::Peer& peer) {
    std::unique_ptr<bench::PeerGraph> graph;
    {
        const FramePool pool(g, c, t);
        graph = std::make_unique<bench::PeerGraph>(peer, pool);
    }
    if (!graph->ok()) {
        state.SkipWithError("the filter graph could not be set up");
        return;
    }
    int64_t pulled = 0;
    timed_frames(state, g, t, [&](size_t k) { pulled += graph->step(k); });
    // Output frames per input frame: 1 at frame rate, 2 at field rate (the check that the mode
    // took).
    state.counters["frames_out"] =
        static_cast<double>(pulled) / static_cast<double>(state.iterations());
}
#endif

void register_all() {
    for (const Geometry& g : kGeometries) {
        for (Temperature t : kTemperatures) {
            const std::string suffix = "/" + g.name() + "/" + bench::temperature_name(t);
            benchmark::RegisterBenchmark(
                ("memcpy/-/-" + suffix).c_str(), [g, t](benchmark::State& state) {
                    FramePool pool(g, Content::still, t);
                    const size_t half = pool.count() / 2;
                    timed_frames(state, g, t, [&](size_t k) {
                        std::memcpy(pool.raw(k + half), pool.raw(k), g.frame_bytes());
                    });
                });
            // The least an in-place deinterlacer moves: each kept row copied into the
            // missing row below it, on all three planes.
            benchmark::RegisterBenchmark(
                ("floor/-/-" + suffix).c_str(), [g, t](benchmark::State& state) {
                    FramePool pool(g, Content::still, t);
                    timed_frames(state, g, t, [&](size_t k) {
                        const FrameView f = pick(pool, t, k).first;
                        auto copy_down = [](uint8_t* plane, int32_t w, int32_t h) {
                            for (int32_t r = 1; r < h; r += 2)
                                std::memcpy(plane + size_t(r) * size_t(w),
                                            plane + size_t(r - 1) * size_t(w), size_t(w));
                        };
                        copy_down(f.y, g.width, g.height);
                        copy_down(f.u, g.width / 2, g.height / 2);
                        copy_down(f.v, g.width / 2, g.height / 2);
                    });
                });
        }
    }

    for (const Geometry& g : kGeometries) {
        for (Content c : kContents) {
            for (Temperature t : kTemperatures) {
                const std::string tail = "/" + g.name() + "/" + bench::content_name(c) + "/" +
                                         bench::temperature_name(t);
                // Every method of the library's table but those that leave luma as it is.
                for (const deint::Method& row : deint::kMethods) {
                    if (row.routine == deint::Routine::kNone) continue;
                    const int32_t method = row.id;
                    const std::string m = "/" + std::to_string(method);
                    benchmark::RegisterBenchmark(("deint/lib" + m + tail).c_str(),
                                                 [g, c, t, method](benchmark::State& s) {
                                                     FramePool pool(g, c, t);
                                                     timed_frames(s, g, t, [&](size_t k) {
                                                         const auto [cur, ref] = pick(pool, t, k);
                                                         run_library(cur, ref, g, method);
                                                     });
                                                 });
                    if (std::find(std::begin(kFieldRateMethods), std::end(kFieldRateMethods),
                                  method) != std::end(kFieldRateMethods))
                        benchmark::RegisterBenchmark(
                            ("field/lib" + m + tail).c_str(),
                            [g, c, t, method](benchmark::State& s) {
                                FramePool pool(g, c, t);
                                // The two output frames are reused, as a filter's buffer pool is.
                                const FramePool out(g, c, Temperature::hot);
                                timed_frames(s, g, t, [&](size_t k) {
                                    const auto [cur, ref] = pick(pool, t, k);
                                    run_library_field_rate(cur, ref, g, method, out);
                                });
                            });
                    for (const deint::Backend* backend : deint::built_backends()) {
                        benchmark::RegisterBenchmark(
                            ("deint/" + std::string(backend->name) + m + tail).c_str(),
                            [g, c, t, r = &row, backend](benchmark::State& s) {
                                FramePool pool(g, c, t);
                                timed_frames(s, g, t, [&](size_t k) {
                                    const auto [cur, ref] = pick(pool, t, k);
                                    run_backend(*backend, cur, ref, g, *r);
                                });
                            });
                    }
                }
#if defined(DEINT_BENCH_PEERS)
                for (const bench::Peer& peer : bench::kPeers) {
                    benchmark::RegisterBenchmark(
                        ("peer/" + std::string(peer.label) + "/" + peer.rate + tail).c_str(),
                        [g, c, t, peer](benchmark::State& s) { run_peer(s, g, c, t, peer); });
                }
#endif
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
