#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# peers.sh: guest instructions and bytes loaded and stored per frame on qemu's ARM1176, for the
# tool's methods and for what people run there instead: Debian's armel ffmpeg (yadif, bwdif,
# w3fdif, pp=li) and GStreamer's deinterlace (linear, vfir, greedyl, greedyh) beside
# blockdeinterlace in the same pipeline. Each figure is net of the same program's copy.
#
# Usage: bench/qemu/peers.sh [WIDTHxHEIGHT...]   (720x576 and 1920x1080 unless told)
# The tool, the element and the counting plugin are built in build/qemu-peers with the armel
# ARMv6 toolchain (tests off).
# Prints a Markdown table. Exit codes: 0 printed, 1 a build or a run failed, 2 bad usage.
#
# Each program runs under qemu-arm -cpu arm1176 in the armel root of cmake/target-root.sh's
# "peers" set, on interlaced 4:2:0 streams of 1 and 3 frames that the build machine's ffmpeg
# makes (testsrc2 at 50 progressive frames per second, woven into 25 interlaced ones). The
# difference of the two runs over 2 frames leaves out start-up. The copy of a program is the
# same run on the same frames with nothing deinterlaced: the tool on the stream marked
# progressive (Ip, which it passes through), ffmpeg with -vf null, the pipeline with identity.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build=$source_dir/build/qemu-peers
sizes=("$@")
((${#sizes[@]})) || sizes=(720x576 1920x1080)
command -v ffmpeg >/dev/null || { echo "peers.sh: the build machine's ffmpeg is needed for the inputs" >&2; exit 1; }
for size in "${sizes[@]}"; do
  [[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "peers.sh: bad size '$size' (WIDTHxHEIGHT)" >&2; exit 2; }
done

# shellcheck source=bench/qemu/peer_tools.sh
source "$source_dir/bench/qemu/peer_tools.sh"
build_peer_tools deinterlace_tool gstblockdeinterlace
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GST_REGISTRY_FORK=no GST_REGISTRY=$work/registry.bin GST_PLUGIN_PATH=$build/gst \
  GST_PLUGIN_SYSTEM_PATH_1_0=$root/usr/lib/arm-linux-gnueabi/gstreamer-1.0

# counts OUT_FILE PROGRAM ARGS...: "instructions loaded stored" of one run on the ARM1176.
counts() {
  local out=$1
  shift
  qemu-arm -cpu arm1176 -L "$root" -plugin "$plugin,out=$out.txt,mem=on" "$@" >"$out.log" 2>&1 ||
    { echo "peers.sh: failed: $*" >&2; cat "$out.log" >&2; return 1; }
  awk '/instructions/ { i = $3 } /loaded/ { l = $4 } /stored/ { s = $4 } END { print i, l, s }' \
    "$out.txt" >"$out.counts"
}

gst() { # ELEMENT... : the pipeline from IN to OUT through the element and its properties
  echo "$root/usr/bin/gst-launch-1.0 -q filesrc location=IN ! y4mdec ! $* ! y4menc ! filesink location=OUT"
}
# label | command, IN and OUT standing for the files; "copy" rows are each program's own copy.
# The tool on one thread: idle worker threads would add instructions that vary from run to run.
runs=("tool copy|$tool --threads 1 IN OUT PROGRESSIVE")
for method in 0 2002 2003 2004 2005 2006 2007 2008 3003; do
  runs+=("tool -m $method|$tool --threads 1 -m $method IN OUT")
done
runs+=("ffmpeg copy|$(ffmpeg_run null)")
for filter in yadif bwdif w3fdif pp=li; do
  runs+=("ffmpeg $filter|$(ffmpeg_run "$filter")")
done
runs+=("gst copy|$(gst identity)")
for method in linear vfir greedyl greedyh; do
  runs+=("gst deinterlace $method|$(gst deinterlace mode=interlaced fields=top method=$method)")
done
for method in 0 2003 2004; do
  runs+=("gst blockdeinterlace $method|$(gst blockdeinterlace mode=interlaced fields=top method=$method)")
done

# The inputs: 1 and 3 interlaced frames of each size, and the same marked progressive.
for size in "${sizes[@]}"; do
  for frames in 1 3; do
    in=$work/$size.$frames.y4m
    ffmpeg -v error -f lavfi -i "testsrc2=size=$size:rate=50" -vf "interlace=scan=tff" \
      -pix_fmt yuv420p -frames:v "$frames" -f yuv4mpegpipe -y "$in"
    sed '1s/ I[tbm]/ Ip/' "$in" >"$work/$size.$frames.progressive.y4m"
  done
done
# The registry of the root's plugins, scanned once before anything is counted.
qemu-arm -cpu arm1176 -L "$root" "$root/usr/bin/gst-inspect-1.0" blockdeinterlace >/dev/null

# Every run, four at a time.
failed=0
index=0
for size in "${sizes[@]}"; do
  for run in "${runs[@]}"; do
    command=${run#*|}
    for frames in 1 3; do
      input=$work/$size.$frames.y4m
      if [[ $command == *PROGRESSIVE ]]; then
        input=$work/$size.$frames.progressive.y4m
      fi
      words=${command% PROGRESSIVE}
      words=${words//IN/$input}
      words=${words//OUT/$work/out.$index.y4m}
      # shellcheck disable=SC2086
      counts "$work/run.$size.$index.$frames" $words &
      while (($(jobs -rp | wc -l) >= 4)); do wait -n || failed=1; done
    done
    index=$((index + 1))
  done
  index=0
done
while (($(jobs -rp | wc -l))); do wait -n || failed=1; done
((failed)) && exit 1

# The table: per frame, net of the program's copy, beside the frame's own size; and what the
# whole program (its copy included) asks of a 700 MHz ARM1176 at 25 frames a second, estimated
# at one instruction per cycle (an ARM11 takes more for loads, stores and multiplies) and as
# the bytes its loads and stores move (system calls' copies are not guest accesses).
echo "| size | program | instructions / frame | net of its copy | bytes loaded / frame | bytes stored / frame | net loaded + stored | at 25 frames/s (estimate) |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
for size in "${sizes[@]}"; do
  width=${size%x*} height=${size#*x}
  frame_bytes=$((width * height * 3 / 2))
  index=0
  declare -A copy=()
  for run in "${runs[@]}"; do
    label=${run%%|*}
    read -r i1 l1 s1 <"$work/run.$size.$index.1.counts"
    read -r i3 l3 s3 <"$work/run.$size.$index.3.counts"
    read -r insn loaded stored < <(awk -v a="$i1" -v b="$i3" -v c="$l1" -v d="$l3" -v e="$s1" -v f="$s3" \
      'BEGIN { printf "%.0f %.0f %.0f\n", (b - a) / 2, (d - c) / 2, (f - e) / 2 }')
    program=${label%% *}
    if [[ $label == *copy ]]; then
      copy[$program]="$insn $((loaded + stored))"
    fi
    read -r copy_insn copy_bytes <<<"${copy[$program]}"
    awk -v size="$size ($frame_bytes B)" -v label="$label" -v i="$insn" -v l="$loaded" -v s="$stored" \
      -v ci="$copy_insn" -v cb="$copy_bytes" 'BEGIN {
        printf "| %s | %s | %.2f M | %.2f M | %.2f MB | %.2f MB | %.2f MB | %.0f%% of 700 MHz, %.0f MB/s |\n",
               size, label, i / 1e6, (i - ci) / 1e6, l / 1e6, s / 1e6, (l + s - cb) / 1e6,
               100 * i * 25 / 700e6, (l + s) * 25 / 1e6 }'
    index=$((index + 1))
  done
  unset copy
done
