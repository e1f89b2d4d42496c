#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# footage.sh: guest instructions per frame and per rebuilt sample on qemu's ARM1176, on camera footage.
#
# Usage: bench/qemu/footage.sh [FRAMES]   (counted interlaced frames, 8 unless told)
# Prints a Markdown table. Exit codes: 0 printed, 1 a build or a run failed, 2 bad usage or no clip.
#
# The input is the street clip of Debian's opencv-doc (vtest.avi, 768x576; `apt-get install
# opencv-doc`), interlaced as bench/lab/quality.py does it: each decoded frame one frame of a 50/s
# sequence, woven top field first (tinterlace=interleave_top) by the build machine's ffmpeg. The
# armel ARMv6 build of the tool (methods 2003 and 3003; the previous frame is 3003's reference)
# and Debian's armel ffmpeg (bwdif, one frame per input frame) run under qemu-arm -cpu arm1176 in
# cmake/target-root.sh's "peers" root, on 2 and on 2 + FRAMES interlaced frames: the difference
# over FRAMES leaves out start-up and the first frames. Each figure is net of the same program's
# copy of the same frames (the tool on the stream marked progressive, which it passes through;
# ffmpeg with -vf null). A rebuilt sample is one of the missing field's: 768 x 576 x 3/4 a frame.
# Builds the tool and the counting plugin in build/qemu-peers, as bench/qemu/peers.sh does.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build=$source_dir/build/qemu-peers
frames=${1:-8}
[[ $frames =~ ^[1-9][0-9]*$ ]] || { echo "footage.sh: FRAMES must be a positive number" >&2; exit 2; }
clip=${DEINT_FOOTAGE_CLIP:-/usr/share/doc/opencv-doc/examples/data/vtest.avi}
[[ -f $clip ]] || { echo "footage.sh: no $clip (apt-get install opencv-doc)" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "footage.sh: the build machine's ffmpeg is needed for the input" >&2; exit 2; }
width=768 height=576
rebuilt=$((width * height * 3 / 4))

# shellcheck source=bench/qemu/peer_tools.sh
source "$source_dir/bench/qemu/peer_tools.sh"
build_peer_tools deinterlace_tool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inputs: 4:2:0 and its luma alone (a mono stream, which shows what the chroma planes cost),
# each also marked progressive for the tool's copy.
for n in 2 $((2 + frames)); do
  ffmpeg -v error -i "$clip" -vf "settb=1/50,setpts=N,format=yuv420p,tinterlace=interleave_top,setfield=tff" \
    -frames:v "$n" -f yuv4mpegpipe -y "$work/in.$n.y4m"
  ffmpeg -v error -i "$work/in.$n.y4m" -pix_fmt gray -f yuv4mpegpipe -y "$work/mono.$n.y4m"
  for stream in in mono; do
    sed '1s/ I[tbm]/ Ip/' "$work/$stream.$n.y4m" >"$work/$stream.$n.progressive.y4m"
  done
done

# label | the label of its copy | command, IN and OUT standing for the files
# The tool on one thread: waiting worker threads would add instructions that vary from run to run.
tool_run() { echo "$tool --threads 1 $1 IN OUT"; }
runs=("tool copy|-|$(tool_run "") PROGRESSIVE"
  "tool -m 2003|tool copy|$(tool_run "-m 2003")"
  "tool -m 3003|tool copy|$(tool_run "-m 3003")"
  "tool copy, luma only|-|$(tool_run "") PROGRESSIVE MONO"
  "tool -m 2003, luma only|tool copy, luma only|$(tool_run "-m 2003") MONO"
  "tool -m 3003, luma only|tool copy, luma only|$(tool_run "-m 3003") MONO"
  "ffmpeg copy|-|$(ffmpeg_run null)"
  "ffmpeg bwdif|ffmpeg copy|$(ffmpeg_run bwdif=mode=send_frame:parity=tff)")

failed=0
for index in "${!runs[@]}"; do
  command=${runs[$index]##*|}
  for n in 2 $((2 + frames)); do
    stream=in
    [[ $command == *MONO ]] && stream=mono
    words=${command% MONO}
    [[ $words == *PROGRESSIVE ]] && stream=$stream.$n.progressive || stream=$stream.$n
    words=${words% PROGRESSIVE}
    words=${words//IN/$work/$stream.y4m}
    words=${words//OUT/$work/out.$index.$n.y4m}
    out=$work/run.$index.$n
    # shellcheck disable=SC2086
    (qemu-arm -cpu arm1176 -L "$root" -plugin "$plugin,out=$out.txt" $words >"$out.log" 2>&1 ||
      { echo "footage.sh: failed: $words" >&2; cat "$out.log" >&2; exit 1; }) &
    while (($(jobs -rp | wc -l) >= 4)); do wait -n || failed=1; done
  done
done
while (($(jobs -rp | wc -l))); do wait -n || failed=1; done
((failed)) && exit 1

count() { sed -n 's/^guest instructions: //p' "$1"; }
declare -A per_frame
for index in "${!runs[@]}"; do
  label=${runs[$index]%%|*}
  per_frame[$label]=$((($(count "$work/run.$index.$((2 + frames)).txt") - $(count "$work/run.$index.2.txt")) / frames))
done

echo "Street clip (opencv-doc vtest.avi, ${width}x${height}), $frames interlaced frames counted, qemu-arm -cpu arm1176"
echo
echo "| program | instructions / frame, net of its copy | per rebuilt sample | against 2003 |"
echo "|---|---:|---:|---:|"
for run in "${runs[@]}"; do
  IFS='|' read -r label copy _ <<<"$run"
  [[ $copy == - ]] && continue
  samples=$rebuilt base="tool -m 2003"
  if [[ $label == *"luma only" ]]; then
    samples=$((width * height / 2)) base="tool -m 2003, luma only"
  fi
  awk -v l="$label" -v i="$((per_frame[$label] - per_frame[$copy]))" -v s="$samples" \
    -v b="$((per_frame[$base] - per_frame["tool copy${base#tool -m 2003}"]))" \
    'BEGIN { printf "| %s | %.2f M | %.2f | %.2f x |\n", l, i / 1e6, i / s, i / b }'
done
