#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# peers.sh: guest instructions and bytes loaded and stored per frame on qemu's ARM1176, for the
# tool's methods and for what people run there instead: Debian's armel ffmpeg (yadif, bwdif,
# w3fdif, pp=li) and GStreamer's deinterlace (linear, vfir, greedyl, greedyh) beside
# blockdeinterlace in the same pipeline. Each figure is net of the same program's copy.
#
# Usage: bench/qemu/peers.sh [WIDTHxHEIGHT...]   (720x576, 1280x720 and 1920x1080 unless told)
# Environment: PEERS_REPEATS (default 3), PEERS_FRAMES ("5 25": the short and the long window).
# The tool, the element and the counting plugin are built in build/qemu-peers with the armel
# ARMv6 toolchain (tests off).
# Prints Markdown tables. Exit codes: 0 printed, 1 a build or a run failed, 2 bad usage.
#
# Each program runs under qemu-arm -cpu arm1176 in the armel root of cmake/target-root.sh's
# "peers" set, on interlaced 4:2:0 streams of 5 and 25 frames that the build machine's ffmpeg
# makes (testsrc2 at 50 progressive frames per second, woven into 25 interlaced ones). The
# difference of the two runs over 20 frames leaves out start-up; each figure is the median of
# PEERS_REPEATS such differences, with their spread (largest less smallest). The copy of a
# program is the same run on the same frames with nothing deinterlaced: the tool on the stream
# marked progressive (Ip, which it passes through), ffmpeg with -vf null, the pipeline with
# identity. The frame-rate table has every program at one output frame per input frame; the
# field-rate table has those that write one per field (two per input frame), against the same
# copies, per input frame.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build=$source_dir/build/qemu-peers
sizes=("$@")
((${#sizes[@]})) || sizes=(720x576 1280x720 1920x1080)
repeats=${PEERS_REPEATS:-3}
read -r few many <<<"${PEERS_FRAMES:-5 25}"
command -v ffmpeg >/dev/null || { echo "peers.sh: the build machine's ffmpeg is needed for the inputs" >&2; exit 1; }
for size in "${sizes[@]}"; do
  [[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "peers.sh: bad size '$size' (WIDTHxHEIGHT)" >&2; exit 2; }
done
[[ $repeats =~ ^[1-9][0-9]*$ && $few =~ ^[1-9][0-9]*$ && $many =~ ^[0-9]+$ ]] && ((many > few)) ||
  { echo "peers.sh: PEERS_REPEATS must be a count, PEERS_FRAMES two counts, the second larger" >&2; exit 2; }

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
# table|label|command, IN and OUT standing for the files; "copy" rows are each program's own
# copy, the first word of a label names the program. The tool on one thread: idle worker threads
# would add instructions that vary from run to run.
runs=("frame|tool copy|$tool --threads 1 IN OUT PROGRESSIVE")
# Every method the tool lists.
mapfile -t tool_methods < <(qemu-arm -cpu arm1176 -L "$root" "$tool" --list-methods |
  awk 'NR > 1 { print $1 }')
((${#tool_methods[@]})) || { echo "peers.sh: $tool --list-methods listed no methods" >&2; exit 1; }
for method in "${tool_methods[@]}"; do
  runs+=("frame|tool -m $method|$tool --threads 1 -m $method IN OUT")
done
runs+=("frame|ffmpeg copy|$(ffmpeg_run null)")
for filter in yadif bwdif=mode=send_frame w3fdif=mode=frame pp=li; do
  runs+=("frame|ffmpeg $filter|$(ffmpeg_run "$filter")")
done
runs+=("frame|gst copy|$(gst identity)")
for method in linear vfir greedyl greedyh; do
  runs+=("frame|gst deinterlace $method|$(gst deinterlace mode=interlaced fields=top method=$method)")
done
for method in 0 2003 3003; do
  runs+=("frame|gst blockdeinterlace $method|$(gst blockdeinterlace mode=interlaced fields=top method=$method)")
done
for method in 0 2003 3003; do
  runs+=("field|tool --rate field -m $method|$tool --threads 1 --rate field -m $method IN OUT")
done
for filter in yadif=mode=send_field bwdif w3fdif; do
  runs+=("field|ffmpeg $filter|$(ffmpeg_run "$filter")")
done

# The inputs: the two windows of each size, and the same marked progressive.
for size in "${sizes[@]}"; do
  for frames in "$few" "$many"; do
    in=$work/$size.$frames.y4m
    ffmpeg -v error -f lavfi -i "testsrc2=size=$size:rate=50" -vf "interlace=scan=tff" \
      -pix_fmt yuv420p -frames:v "$frames" -f yuv4mpegpipe -y "$in"
    sed '1s/ I[tbm]/ Ip/' "$in" >"$work/$size.$frames.progressive.y4m"
  done
done
# The registry of the root's plugins, scanned once before anything is counted.
qemu-arm -cpu arm1176 -L "$root" "$root/usr/bin/gst-inspect-1.0" blockdeinterlace >/dev/null

# Every run, four at a time, the longest (the largest size) first.
failed=0
for ((s = ${#sizes[@]} - 1; s >= 0; s--)); do
  size=${sizes[s]}
  for ((repeat = 1; repeat <= repeats; repeat++)); do
    for index in "${!runs[@]}"; do
      command=${runs[index]#*|*|}
      for frames in "$few" "$many"; do
        input=$work/$size.$frames.y4m
        if [[ $command == *PROGRESSIVE ]]; then
          input=$work/$size.$frames.progressive.y4m
        fi
        words=${command% PROGRESSIVE}
        words=${words//IN/$input}
        words=${words//OUT/$work/out.$size.$index.$repeat.$frames.y4m}
        # shellcheck disable=SC2086
        { counts "$work/run.$size.$index.$repeat.$frames" $words &&
          rm -f "$work/out.$size.$index.$repeat.$frames.y4m"; } &
        while (($(jobs -rp | wc -l) >= 4)); do wait -n || failed=1; done
      done
    done
  done
done
while (($(jobs -rp | wc -l))); do wait -n || failed=1; done
((failed)) && exit 1

# per_frame SIZE INDEX: "instructions i_spread loaded stored bytes_spread" per input frame, the
# medians of the repeats' differences of the two windows over their frames, and the spreads.
per_frame() {
  local repeat
  for ((repeat = 1; repeat <= repeats; repeat++)); do
    paste -d ' ' "$work/run.$1.$2.$repeat.$few.counts" "$work/run.$1.$2.$repeat.$many.counts"
  done | awk -v n=$((many - few)) '
    { i[NR] = ($4 - $1) / n; l[NR] = ($5 - $2) / n; s[NR] = ($6 - $3) / n; b[NR] = l[NR] + s[NR] }
    function median(a, count,   sorted, k, j, v) {
      for (k = 1; k <= count; k++) {  # insertion sort (mawk has no asort)
        v = a[k]
        for (j = k - 1; j >= 1 && sorted[j] > v; j--) sorted[j + 1] = sorted[j]
        sorted[j + 1] = v
      }
      return count % 2 ? sorted[(count + 1) / 2] : (sorted[count / 2] + sorted[count / 2 + 1]) / 2
    }
    function spread(a, count,   lo, hi, k) {
      lo = hi = a[1]
      for (k = 2; k <= count; k++) { if (a[k] < lo) lo = a[k]; if (a[k] > hi) hi = a[k] }
      return hi - lo
    }
    END { printf "%.0f %.0f %.0f %.0f %.0f\n", median(i, NR), spread(i, NR), median(l, NR), median(s, NR),
                 spread(b, NR) }'
}

# The tables: per input frame, net of the program's copy, beside the frame's own size.
for table in frame field; do
  echo
  if [[ $table == frame ]]; then
    echo "One output frame per input frame; per input frame, median of $repeats (spread: largest less smallest), frames $few to $many:"
  else
    echo "One output frame per field (two per input frame); per input frame, against the same copies:"
  fi
  echo
  echo "| size | program | instructions / frame (spread) | net of its copy | loaded / frame | stored / frame | net loaded + stored (spread) |"
  echo "|---|---|---:|---:|---:|---:|---:|"
  for size in "${sizes[@]}"; do
    width=${size%x*} height=${size#*x}
    frame_bytes=$((width * height * 3 / 2))
    declare -A copy=()
    for index in "${!runs[@]}"; do
      IFS='|' read -r kind label _ <<<"${runs[index]}"
      read -r insn insn_spread loaded stored bytes_spread < <(per_frame "$size" "$index")
      program=${label%% *}
      if [[ $label == *copy ]]; then
        copy[$program]="$insn $((loaded + stored))"
      fi
      [[ $kind == "$table" ]] || continue
      read -r copy_insn copy_bytes <<<"${copy[$program]}"
      awk -v size="$size ($frame_bytes B)" -v label="$label" -v i="$insn" -v is="$insn_spread" \
        -v l="$loaded" -v s="$stored" -v bs="$bytes_spread" -v ci="$copy_insn" -v cb="$copy_bytes" \
        -v copy_row="$([[ $label == *copy ]] && echo 1 || echo 0)" 'BEGIN {
          if (copy_row)
            printf "| %s | %s | %.2f M (%.2f) | - | %.2f MB | %.2f MB | - |\n", size, label, i / 1e6, is / 1e6,
                   l / 1e6, s / 1e6
          else
            printf "| %s | %s | %.2f M (%.2f) | %.2f M | %.2f MB | %.2f MB | %.2f MB (%.2f) |\n", size, label,
                   i / 1e6, is / 1e6, (i - ci) / 1e6, l / 1e6, s / 1e6, (l + s - cb) / 1e6, bs / 1e6 }'
    done
    unset copy
  done
done

# Real-time shares of the deinterlacing alone (net of the copy) at each broadcast format whose
# size was measured, at one instruction per cycle on a 700 MHz and a 1 GHz ARM1176 (a floor: an
# ARM11 takes more for loads, stores, multiplies and cache misses), and the bytes a second its
# loads and stores move beyond the copy's.
declare -A format_size=([576i25]=720x576 [720p50]=1280x720 [1080i25]=1920x1080)
declare -A format_rate=([576i25]=25 [720p50]=50 [1080i25]=25)
formats=()
for format in 576i25 720p50 1080i25; do
  for size in "${sizes[@]}"; do
    [[ $size != "${format_size[$format]}" ]] || formats+=("$format")
  done
done
((${#formats[@]})) || exit 0
echo
echo "Real-time shares, net of the copy, at one instruction per cycle (700 MHz / 1 GHz), and the net bytes a second:"
echo
header="| program |" rule="|---|"
for format in "${formats[@]}"; do
  header+=" $format |" rule+="---:|"
done
echo "$header"
echo "$rule"
for index in "${!runs[@]}"; do
  IFS='|' read -r kind label _ <<<"${runs[index]}"
  [[ $label != *copy ]] || continue
  program=${label%% *}
  copy_index=
  for other in "${!runs[@]}"; do
    [[ ${runs[other]} != *"|$program copy|"* ]] || copy_index=$other
  done
  row="| $label ($kind rate) |"
  for format in "${formats[@]}"; do
    size=${format_size[$format]}
    read -r insn _ loaded stored _ < <(per_frame "$size" "$index")
    read -r copy_insn _ copy_loaded copy_stored _ < <(per_frame "$size" "$copy_index")
    row+=$(awk -v i=$((insn - copy_insn)) -v b=$((loaded + stored - copy_loaded - copy_stored)) \
      -v r="${format_rate[$format]}" 'BEGIN { printf " %.1f%% / %.1f%%, %.0f MB/s |", 100 * i * r / 700e6,
                                              100 * i * r / 1e9, b * r / 1e6 }')
  done
  echo "$row"
done
