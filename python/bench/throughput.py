#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""throughput.py: frames per second of the binding at 576p and 1080p: frame() on 1, 2, 4 and 8
Python threads, frames() (a batch per call) on as many threads, Stream beside the library call
plus three copies of the frame, and a PyAV pipeline at one frame per field beside bwdif through
PyAV's filter graph, side by side in one run.

Figures only: frames per second (outputs per second for the field-rate rows), minor page faults
per frame for Stream, and the scaling of each threaded row against its own one-thread figure.
Run from a build tree, for example:

    DEINTERLACE_LIBRARY=build/test/libdeinterlace.so.1 PYTHONPATH=python \\
        /usr/bin/python3 python/bench/throughput.py
"""

import argparse
import fractions
import os
import platform
import resource
import sys
import time

import numpy as np

import deinterlace
from deinterlace import _core, _library

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from threads import _rate  # noqa: E402  (calls per second summed over threads)

SIZES = {"576p": (720, 576), "1080p": (1920, 1080)}


def _planes(rng, width, height):
    y = rng.integers(0, 256, (height, width), dtype=np.uint8)
    u = rng.integers(0, 256, ((height + 1) // 2, (width + 1) // 2), dtype=np.uint8)
    return y, u, rng.integers(0, 256, u.shape, dtype=np.uint8)


def _moving(rng, count, width, height):
    """Frames of a picture that moves by a few samples a frame, with a little noise."""
    base = _planes(rng, width + 8 * count, height)
    out = []
    for i in range(count):
        y = np.ascontiguousarray(base[0][:, 8 * i:8 * i + width])
        u = np.ascontiguousarray(base[1][:, 4 * i:4 * i + (width + 1) // 2])
        v = np.ascontiguousarray(base[2][:, 4 * i:4 * i + (width + 1) // 2])
        out.append((y, u, v))
    return out


def _best(run, repeat):
    return max(run() for _ in range(repeat))


def frame_rates(rng, width, height, method, thread_counts, seconds, repeat):
    def make_call():
        planes = _planes(rng, width, height)
        reference = planes[0].copy()

        def call():
            deinterlace.frame(*planes, method=method, reference=reference)
        return call
    return [_best(lambda: _rate(make_call, t, seconds), repeat) for t in thread_counts]


def batch_rates(rng, width, height, method, thread_counts, seconds, repeat):
    rates = []
    for threads in thread_counts:
        batch = [_planes(rng, width, height) for _ in range(4 * threads)]
        references = [b[0].copy() for b in batch]

        def run():
            n, began = 0, time.perf_counter()
            while time.perf_counter() - began < seconds:
                deinterlace.frames(batch, method=method, references=references, threads=threads)
                n += len(batch)
            return n / (time.perf_counter() - began)
        rates.append(_best(run, repeat))
    return rates


def _for(seconds, frames, counter):
    """`frames` over and over for `seconds`: one long stream, as a decoder gives."""
    began = time.perf_counter()
    while time.perf_counter() - began < seconds:
        for frame in frames:
            counter[0] += 1
            yield frame


def stream_rate(frames, method, rate, seconds, repeat):
    """Input frames per second and minor page faults per input frame, over one long stream."""
    def run():
        counter = [0]
        faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
        began = time.perf_counter()
        for _ in deinterlace.Stream(_for(seconds, frames, counter), method=method, rate=rate):
            pass
        elapsed = time.perf_counter() - began
        faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults
        return counter[0] / elapsed, faults / counter[0]
    results = [run() for _ in range(repeat)]
    return max(results)


def library_and_copies(frames, method, seconds):
    """Seconds per frame of one bare library call on padded planes plus three copies of the
    frame: what Stream cannot do without."""
    g = _core.Geometry(frames[0][0].shape[1], frames[0][0].shape[0], "420")
    bufs = [[_core.aligned_plane(p, s) for p, s in zip(g.planes, g.strides)] for _ in range(2)]
    for buf, frame in zip(bufs, frames):
        for out, src, plane, host_plane in zip(buf, frame, g.planes, g.host_planes):
            _core.pad_into(out, src, plane, host_plane)
    cur, ref = bufs
    job = _core.build_job(g, method, 0, _core.host_frame(cur), _core.host_frame(ref))
    record = _core.job_bytes(job)
    spare = [np.empty_like(p) for p in frames[0]]
    n, began = 0, time.perf_counter()
    while time.perf_counter() - began < seconds:
        _library.run_packed_job(record)
        for _ in range(3):
            for out, src in zip(spare, frames[n % len(frames)]):
                np.copyto(out, src)
        n += 1
    return (time.perf_counter() - began) / n


def pyav_rates(frames, seconds):
    """Outputs per second at one frame per field from decoded frames: the planes of each
    av.VideoFrame through Stream, against bwdif (send_field, deint=all) in PyAV's graph."""
    try:
        import av
    except ImportError:
        return None
    height, width = frames[0][0].shape
    video = []
    for y, u, v in frames:
        video.append(av.VideoFrame.from_ndarray(
            np.concatenate([y, u.reshape(-1, width), v.reshape(-1, width)]), format="yuv420p"))

    def planes(frame):
        return tuple(np.frombuffer(p, np.uint8)[:p.line_size * p.height]
                     .reshape(p.height, p.line_size)[:, :p.width] for p in frame.planes)

    def ours():
        n, began = 0, time.perf_counter()
        for _ in deinterlace.Stream((planes(f) for f in _for(seconds, video, [0])),
                                    rate="field"):
            n += 1
        return n / (time.perf_counter() - began)

    def bwdif():
        n, began, pts = 0, time.perf_counter(), 0
        while time.perf_counter() - began < seconds:
            graph = av.filter.Graph()
            source = graph.add_buffer(width=width, height=height, format="yuv420p",
                                      time_base=fractions.Fraction(1, 25))
            filt = graph.add("bwdif", "mode=send_field:parity=tff:deint=all")
            sink = graph.add("buffersink")
            source.link_to(filt)
            filt.link_to(sink)
            graph.configure()
            for f in video + [None]:
                if f is not None:
                    f.pts = pts
                    pts += 1
                graph.push(f)
                while True:
                    try:
                        graph.pull()
                        n += 1
                    except (av.BlockingIOError, av.EOFError):
                        break
        return n / (time.perf_counter() - began)
    return ours(), bwdif()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="576p,1080p", help="576p, 1080p, comma-separated")
    parser.add_argument("--method", default=deinterlace.DEFAULT_METHOD, help="the method")
    parser.add_argument("--threads", default="1,2,4,8", help="thread counts, comma-separated")
    parser.add_argument("--seconds", type=float, default=0.5, help="length of one run")
    parser.add_argument("--repeat", type=int, default=2, help="runs per figure; the best is shown")
    args = parser.parse_args()
    method = deinterlace.method_id(args.method)
    thread_counts = [int(t) for t in args.threads.split(",")]
    rng = np.random.default_rng(1)
    print(f"# {time.strftime('%Y-%m-%d %H:%M', time.gmtime())} UTC, {platform.python_version()}, "
          f"numpy {np.__version__}, {os.cpu_count()} CPUs, load {os.getloadavg()[0]:.1f}, "
          f"method {_core.method_name(method)}, 4:2:0")
    print(f"# best of {args.repeat} runs of {args.seconds} s; x: against the row's own first "
          "column")
    for size in args.sizes.split(","):
        width, height = SIZES[size]
        print(f"\n## {size} ({width}x{height})")
        head = " ".join(f"{t:>4} th" for t in thread_counts)
        print(f"{'':34} {head}")
        for name, rates in (
                ("frame() frames/s", frame_rates(rng, width, height, method, thread_counts,
                                                 args.seconds, args.repeat)),
                ("frames() frames/s", batch_rates(rng, width, height, method, thread_counts,
                                                  args.seconds, args.repeat))):
            print(f"{name:34} " + " ".join(f"{r:7.0f}" for r in rates))
            print(f"{'  x one thread':34} " + " ".join(f"{r / rates[0]:7.2f}" for r in rates))
        frames = _moving(rng, 16, width, height)
        base = library_and_copies(frames, method, args.seconds)
        print(f"{'library call + 3 copies, us/frame':34} {base * 1e6:7.0f}")
        for rate in ("frame", "field"):
            fps, faults = stream_rate(frames, method, rate, args.seconds, args.repeat)
            print(f"{'Stream rate=' + rate + ', us/frame':34} {1e6 / fps:7.0f}   "
                  f"({fps:.0f} frames/s, {faults:.1f} minor faults/frame)")
        pyav = pyav_rates(frames, args.seconds)
        if pyav is None:
            print("PyAV: not installed")
        else:
            print(f"{'PyAV + Stream, outputs/s':34} {pyav[0]:7.0f}")
            print(f"{'PyAV bwdif graph, outputs/s':34} {pyav[1]:7.0f}   "
                  f"(Stream / bwdif {pyav[0] / pyav[1]:.2f})")


if __name__ == "__main__":
    main()
