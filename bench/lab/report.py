#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""report.py: runs the benchmark binary (or reads its JSON) and prints the performance tables
(the form of docs/performance.md).

Usage: bench/lab/report.py BENCH_BINARY [benchmark options...]    run it, then print the table
       bench/lab/report.py --json FILE                            print the table of an earlier run

Each cell is the median over the repetitions of the case's time per frame divided by the
time of one memcpy of the same frame bytes at the same temperature, measured beside it
(lower is faster).
Exit codes: 0 table printed, 1 the benchmark failed, 2 bad usage or no results.
"""
import json
import statistics
import os
import subprocess
import sys
import tempfile

CONTENTS = ["static", "moving", "mixed"]
TEMPS = ["hot", "cold"]
METHOD_NAMES = {
    "0": "0 line average",
    "2002": "2002 field SAD, 2-tap",
    "2003": "2003 frame SAD, 2-tap",
    "2004": "2004 field SAD, 4-tap",
    "2005": "2005 frame SAD, 4-tap",
    "2006": "2006 pair, 4-tap",
    "2007": "2007 pair, 2-tap",
}
BACKEND_ORDER = ["lib", "swar", "armv6", "sse2", "avx2", "neon"]


def load(path):
    """Per case: the median of its x_memcpy counter over the repetitions (each repetition
    measures its own memcpy beside it) and the best time per frame."""
    with open(path) as f:
        data = json.load(f)
    ratios, times = {}, {}
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        if "x_memcpy" in b:
            ratios.setdefault(name, []).append(float(b["x_memcpy"]))
        t = float(b["real_time"])
        times[name] = min(times.get(name, t), t)
    best = {name: statistics.median(values) for name, values in ratios.items()}
    return best, times


def table(best, times):
    sizes = []
    rows = {}  # (size, label) -> {(content, temp): time}
    memcpy = {}
    for name, t in best.items():
        parts = name.split("/")
        if parts[0] in ("memcpy", "floor") and len(parts) == 5:
            size, temp = parts[3], parts[4]
            if parts[0] == "memcpy":
                memcpy[(size, temp)] = times.get(name, 0.0)
            for content in CONTENTS:
                rows.setdefault((size, parts[0]), {})[(content, temp)] = t
        elif parts[0] in ("deint", "field", "peer") and len(parts) == 6:
            kind, who, method, size, content, temp = parts
            if kind == "deint":
                label = f"{who} {method}"
            elif kind == "field":
                label = f"{who} {method} field"
            else:  # a peer's method is its rate
                label = f"peer {who}" + (" field" if method == "field" else "")
            rows.setdefault((size, label), {})[(content, temp)] = t
        else:
            continue
        if size not in sizes:
            sizes.append(size)
    sizes.sort(key=lambda s: int(s.split("x")[0]))

    def order(label):
        if label == "memcpy":
            return (0, 0, 0)
        if label == "floor":
            return (1, 0, 0)
        field_rate = label.endswith(" field")
        if label.startswith("peer "):
            return (5 if field_rate else 3, 0, label)
        who, method = label.split(" ")[:2]
        rank = BACKEND_ORDER.index(who) if who in BACKEND_ORDER else len(BACKEND_ORDER)
        return (4 if field_rate else 2, int(method), rank)

    lines = []
    for size in sizes:
        lines.append(f"**{size} 4:2:0**, time per frame as a multiple of one memcpy of the frame "
                     f"(hot {memcpy.get((size, 'hot'), 0) / 1000:.0f} us, "
                     f"cold {memcpy.get((size, 'cold'), 0) / 1000:.0f} us)")
        lines.append("")
        header = "| case | back end | " + " | ".join(f"{c} {t}" for c in CONTENTS for t in TEMPS)
        lines.append(header + " |")
        lines.append("|---|---|" + "---:|" * (len(CONTENTS) * len(TEMPS)))
        labels = sorted((l for (s, l) in rows if s == size), key=order)
        for label in labels:
            cells = []
            for c in CONTENTS:
                for t in TEMPS:
                    v = rows[(size, label)].get((c, t))
                    cells.append(f"{v:.2f}" if v is not None else "")
            if label in ("memcpy", "floor"):
                what, who = ("memcpy of the frame", "-") if label == "memcpy" else (
                    "floor: kept rows copied down", "-")
                cells = [cells[0], cells[1]] + [""] * 4
            elif label.startswith("peer "):
                name = label[5:].removesuffix(" field")
                rate = ", field rate" if label.endswith(" field") else ""
                what, who = f"FFmpeg {name}{rate}", "libavfilter"
            else:
                who, method = label.split(" ")[:2]
                what = METHOD_NAMES.get(method, method)
                if label.endswith(" field"):
                    what += ", field rate (two copies)"
            lines.append(f"| {what} | {who} | " + " | ".join(cells) + " |")
        lines.append("")
    return "\n".join(lines)



def main(argv):
    if len(argv) >= 3 and argv[1] == "--json":
        path = argv[2]
    elif len(argv) >= 2 and not argv[1].startswith("-"):
        fd, path = tempfile.mkstemp(suffix=".json")
        os.close(fd)
        cmd = [argv[1], f"--benchmark_out={path}", "--benchmark_out_format=json"] + argv[2:]
        if subprocess.call(cmd, stdout=sys.stderr) != 0:
            print("report.py: the benchmark failed", file=sys.stderr)
            return 1
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    best, times = load(path)
    if not best:
        print("report.py: no benchmark results in " + path, file=sys.stderr)
        return 2
    print(table(best, times))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
