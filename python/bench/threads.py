#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""threads.py: deinterlace.frame() calls per second on 1, 2, 4 and 8 threads, beside the bare
library call through ctypes with a job record built once (the most the binding could reach).

Each thread rewrites its own frame over and over; the figures are calls per second summed over
the threads, the best of a few runs. Run from a build tree, for example:

    DEINTERLACE_LIBRARY=build/test/libdeinterlace.so.1 PYTHONPATH=python \\
        /usr/bin/python3 python/bench/threads.py --size 1920x1080 --methods 0,2004
"""

import argparse
import ctypes
import os
import platform
import threading
import time

import numpy as np

import deinterlace
from deinterlace import _core, _library


def _frame_planes(rng, width, height):
    y = rng.integers(0, 256, (height, width), dtype=np.uint8)
    u = rng.integers(0, 256, ((height + 1) // 2, (width + 1) // 2), dtype=np.uint8)
    return y, u, u.copy()


def _binding_call(method, planes, reference, partner):
    kwargs = {}
    role = _core.role(method)
    if role == _core.ROLE_PAIR:
        kwargs["partner"] = partner
    elif role == _core.ROLE_REFERENCE:
        kwargs["reference"] = (reference, planes[1], planes[2])

    def call():
        deinterlace.frame(*planes, method=method, **kwargs)
    return call


def _library_call(method, planes, reference, partner, width, height):
    job = _library.DeinterlaceParams()
    job.curY, job.curU, job.curV = (p.ctypes.data for p in planes)
    second = partner if _core.role(method) == _core.ROLE_PAIR else (reference, *planes[1:])
    job.refY, job.refU, job.refV = _core.second_addresses(method, [p.ctypes.data for p in second])
    job.lumaStride, job.chromaStride = planes[0].strides[0], planes[1].strides[0]
    job.chromaFormat, job.width, job.height, job.method = 0, width, height, method
    run, record = _library.lib.DeinterlaceSafe, ctypes.byref(job)
    keep_alive = (planes, reference, partner)

    def call(_planes=keep_alive):  # the record points into these arrays
        run(record)
    return call


def _rate(make_call, threads, seconds):
    """Calls per second summed over `threads` threads, each calling its own `make_call()`."""
    calls = [make_call() for _ in range(threads)]
    counts = [0] * threads
    start = threading.Barrier(threads + 1)
    stop = threading.Event()

    def worker(index):
        call = calls[index]
        start.wait()
        n = 0
        while not stop.is_set():
            for _ in range(16):
                call()
            n += 16
        counts[index] = n

    workers = [threading.Thread(target=worker, args=(i,)) for i in range(threads)]
    for w in workers:
        w.start()
    start.wait()
    began = time.perf_counter()
    time.sleep(seconds)
    stop.set()
    for w in workers:
        w.join()
    return sum(counts) / (time.perf_counter() - began)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", default="1920x1080", help="WxH of the 4:2:0 frames")
    parser.add_argument("--methods", help="method identifiers, comma-separated (default: the "
                        "first method of each role in the host table)")
    parser.add_argument("--threads", default="1,2,4,8", help="thread counts, comma-separated")
    parser.add_argument("--seconds", type=float, default=0.5, help="length of one run")
    parser.add_argument("--repeat", type=int, default=3, help="runs per figure; the best is shown")
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.split("x"))
    if args.methods:
        methods = [int(m) for m in args.methods.split(",")]
    else:
        ids = [m.id for m in deinterlace.methods()]
        methods = [next(m for m in ids if _core.role(m) == role)
                   for role in (_core.ROLE_ALONE, _core.ROLE_REFERENCE, _core.ROLE_PAIR)]
    thread_counts = [int(t) for t in args.threads.split(",")]
    rng = np.random.default_rng(1)

    print(f"# {time.strftime('%Y-%m-%d %H:%M', time.gmtime())} UTC, {platform.python_version()}, "
          f"numpy {np.__version__}, {os.cpu_count()} CPUs, load {os.getloadavg()[0]:.1f}")
    print(f"# {width}x{height} 4:2:0, calls/s summed over the threads (best of {args.repeat} "
          f"runs of {args.seconds} s)")
    print(f"{'method':>7} {'caller':>8} " + " ".join(f"{t:>8} th" for t in thread_counts) +
          "   us/call at 1")
    for method in methods:
        for caller in ("frame()", "library"):
            def make_call():
                planes = _frame_planes(rng, width, height)
                reference = planes[0].copy()
                partner = _frame_planes(rng, width, height)
                if caller == "library":
                    return _library_call(method, planes, reference, partner, width, height)
                return _binding_call(method, planes, reference, partner)
            rates = [max(_rate(make_call, t, args.seconds) for _ in range(args.repeat))
                     for t in thread_counts]
            per_call = 1e6 / rates[0] if thread_counts[0] == 1 else float("nan")
            print(f"{method:>7} {caller:>8} " + " ".join(f"{r:>11.0f}" for r in rates) +
                  f"   {per_call:8.1f}", flush=True)


if __name__ == "__main__":
    main()
