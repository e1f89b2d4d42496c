#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# throughput.sh: the deinterlace tool from a y4m file to a y4m file, against the I/O floor and ffmpeg.
#
# Usage: bench/throughput.sh [--frames-1080 N] [--frames-576 N] [--runs R] [--tool PATH]
#                            [--workdir DIR] [--keep-files]
#
# Makes two interlaced 4:2:0 inputs once with ffmpeg (testsrc2 at 50 frames/s woven by
# tinterlace=interleave_top, top field first, tagged It): 1920x1080 (default 200 frames) and 720x576
# (default 500 frames), in a temporary folder under build/ where the outputs go too (one filesystem).
# Every command runs once untimed (the input is then in the page cache), then R times (default 10)
# under hyperfine; the table gives frames/s of the median run, its time as a multiple of ffmpeg's plain
# y4m copy of the same file, and the peak resident memory of one more run (GNU time's %M).
#
# Rows: cat; ffmpeg's plain copy (y4m in, y4m out, checked byte for byte against the input); the tool
# passing an Ip-tagged copy of the input through, and with methods 2008 (try: luma unchanged, chroma
# line-averaged), 0 and 2004, with --threads 1 and with its default when the tool has --threads (one
# thread otherwise); ffmpeg's yadif (mode=send_frame), bwdif (mode=send_frame) and w3fdif (mode=frame)
# with ffmpeg's default threads, one output frame per input frame.
#
# Needs: ffmpeg, hyperfine, GNU time (/usr/bin/time), python3, and the built tool
# (cmake --workflow --preset default). Exit codes: 0 table printed, 1 a command failed, 2 bad usage or a
# missing program.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool="$root/build/default/tools/deinterlace"
workdir="$root/build"
frames_1080=200
frames_576=500
runs=10
keep=0

die() { echo "throughput.sh: $*" >&2; exit "${2:-2}"; }
usage() { sed -n '4,5p' "${BASH_SOURCE[0]}" | sed 's/^# //' >&2; exit 2; }
count() { [[ "$2" =~ ^[1-9][0-9]*$ ]] || die "$1 takes a positive whole number, not '$2'"; }

while (($#)); do
    case "$1" in
        --frames-1080) count "$1" "${2-}"; frames_1080=$2; shift 2 ;;
        --frames-576) count "$1" "${2-}"; frames_576=$2; shift 2 ;;
        --runs) count "$1" "${2-}"; runs=$2; shift 2 ;;
        --tool) [[ -n "${2-}" ]] || usage; tool=$2; shift 2 ;;
        --workdir) [[ -n "${2-}" ]] || usage; workdir=$2; shift 2 ;;
        --keep-files) keep=1; shift ;;
        -h | --help) usage ;;
        *) echo "throughput.sh: unknown option '$1'" >&2; usage ;;
    esac
done

for prog in ffmpeg hyperfine python3; do
    command -v "$prog" >/dev/null || die "$prog not found on PATH (apt-get install ${prog/python3/python3-minimal})"
done
[[ -x /usr/bin/time ]] || die "GNU time not found at /usr/bin/time (apt-get install time)"
[[ -x "$tool" ]] || die "no tool at $tool (build it: cmake --workflow --preset default)"
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")

mkdir -p "$workdir"
tmp=$(mktemp -d "$workdir/throughput-XXXXXX")
cleanup() {
    if ((keep)); then echo "throughput.sh: files kept in $tmp" >&2; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

threads=0
help=$("$tool" --help 2>&1) || die "$tool --help failed" 1
if [[ $help == *--threads* ]]; then threads=1; fi

# The inputs, a copy tagged Ip and one output at a time: about three 1080i files.
need_kib=$(((frames_1080 * 3110400 * 3 + frames_576 * 622080) / 1024 + 65536))
avail_kib=$(df -Pk "$tmp" | awk 'NR == 2 {print $4}')
((avail_kib > need_kib)) || die "$((need_kib / 1024)) MiB needed in $tmp, $((avail_kib / 1024)) MiB free" 1

# median seconds of hyperfine's JSON export
median() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$1"; }

# measure LABEL COMMAND: appends "label<TAB>median seconds<TAB>peak KiB" to $tmp/rows
measure() {
    local label=$1 cmd=$2 json="$tmp/run.json" peak med
    echo "throughput.sh: $size: $label" >&2
    hyperfine --style none --warmup 1 --runs "$runs" --shell bash --prepare "rm -f $(printf %q "$tmp/out.y4m")" \
        --export-json "$json" "$cmd" >/dev/null 2>"$tmp/hyperfine.err" ||
        { tail -n 3 "$tmp/hyperfine.err" >&2; die "'$cmd' failed" 1; }
    rm -f "$tmp/out.y4m"
    /usr/bin/time -f '%M' -o "$tmp/peak" bash -c "$cmd" || die "'$cmd' failed" 1
    peak=$(tail -n 1 "$tmp/peak")
    med=$(median "$json") || die "no median in hyperfine's $json" 1
    printf '%s\t%s\t%s\n' "$label" "$med" "$peak" >>"$tmp/rows.$size"
}

bench_size() {
    size=$1
    local w=$2 h=$3 n=$4 in="$tmp/in.y4m" inp="$tmp/in-p.y4m" out="$tmp/out.y4m"
    local qin qinp qout qtool # shell-quoted, for the command lines
    qin=$(printf %q "$in") qinp=$(printf %q "$inp") qout=$(printf %q "$out") qtool=$(printf %q "$tool")
    echo "throughput.sh: $size: making $n frames of ${w}x$h" >&2
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=${w}x$h:r=50" \
        -vf tinterlace=interleave_top,setfield=tff -frames:v "$n" -pix_fmt yuv420p \
        -f yuv4mpegpipe "$in" || die "ffmpeg could not make the input" 1
    # The same frames tagged progressive: the tool passes them through unchanged.
    { head -n 1 "$in" | sed 's/ It / Ip /'; tail -n +2 "$in"; } >"$inp" || die "cannot write $inp" 1
    : >"$tmp/rows.$size"

    ffmpeg -nostdin -v error -y -i "$in" -f yuv4mpegpipe "$out" || die "ffmpeg could not copy the input" 1
    cmp -s "$in" "$out" || die "ffmpeg's y4m copy is not byte for byte the input" 1

    measure "cat" "cat $qin > $qout"
    measure "ffmpeg plain y4m copy" "ffmpeg -nostdin -v error -y -i $qin -f yuv4mpegpipe $qout"
    local t variants
    if ((threads)); then variants=("--threads 1" ""); else variants=(""); fi
    for t in "${variants[@]}"; do
        local tag
        if ((threads)); then tag=${t:+, $t}; tag=${tag:-, default threads}; else tag=", one thread"; fi
        measure "tool pass-through (Ip input)$tag" "$qtool -q $t $qinp $qout"
        measure "tool -m 2008 try$tag" "$qtool -q -m 2008 $t $qin $qout"
        measure "tool -m 0$tag" "$qtool -q -m 0 $t $qin $qout"
        measure "tool -m 2004$tag" "$qtool -q -m 2004 $t $qin $qout"
    done
    measure "ffmpeg yadif" "ffmpeg -nostdin -v error -y -i $qin -vf yadif=mode=send_frame -f yuv4mpegpipe $qout"
    measure "ffmpeg bwdif" "ffmpeg -nostdin -v error -y -i $qin -vf bwdif=mode=send_frame -f yuv4mpegpipe $qout"
    measure "ffmpeg w3fdif" "ffmpeg -nostdin -v error -y -i $qin -vf w3fdif=mode=frame -f yuv4mpegpipe $qout"
    echo "$n" >"$tmp/frames.$size"
    stat -c %s "$in" >"$tmp/bytes.$size"
    rm -f "$in" "$inp" "$out"
}

load_before=$(uptime)
bench_size 1080i 1920 1080 "$frames_1080"
bench_size 576i 720 576 "$frames_576"
load_after=$(uptime)

python3 - "$tmp" "$runs" <<'EOF'
import sys
tmp, runs = sys.argv[1], int(sys.argv[2])
sizes = ["1080i", "576i"]
rows, frames, mib = {}, {}, {}
for s in sizes:
    frames[s] = int(open(f"{tmp}/frames.{s}").read())
    mib[s] = int(open(f"{tmp}/bytes.{s}").read()) / 2**20
    rows[s] = [line.rstrip("\n").split("\t") for line in open(f"{tmp}/rows.{s}")]
copy = {s: next(float(t) for l, t, _ in rows[s] if l == "ffmpeg plain y4m copy") for s in sizes}
print(f"Median of {runs} runs after one untimed run (page cache warm); ratio: time / ffmpeg's plain copy "
      "of the same file.\n")
print("| command | " + " | ".join(f"{s} frames/s | {s} x copy | {s} peak MiB" for s in sizes) + " |")
print("|---|" + "---:|---:|---:|" * len(sizes))
labels = [l for l, _, _ in rows[sizes[0]]]
for i, label in enumerate(labels):
    cells = []
    for s in sizes:
        l, t, kib = rows[s][i]
        t = float(t)
        cells += [f"{frames[s] / t:.0f}", f"{t / copy[s]:.2f}", f"{int(kib) / 1024:.0f}"]
    print(f"| {label} | " + " | ".join(cells) + " |")
print()
for s in sizes:
    print(f"{s}: {frames[s]} frames, {mib[s]:.0f} MiB; ffmpeg's plain copy {copy[s]:.3f} s")
EOF
echo
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores available; $(df -T "$tmp" | awk 'NR==2 {print $2}') filesystem"
echo "Load before: ${load_before#*load average: }; after: ${load_after#*load average: } (1, 5, 15 min)"
echo "Tool: $tool ($("$tool" --version 2>&1 | head -n 1)); --threads: $( ((threads)) && echo yes || echo no)"
