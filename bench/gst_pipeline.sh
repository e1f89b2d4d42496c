#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# gst_pipeline.sh: frames per second of blockdeinterlace in a 1080i GStreamer pipeline, beside
# GStreamer's own deinterlace element (methods linear and greedyh) and no deinterlacer.
#
# Usage: bench/gst_pipeline.sh [BUILD_DIR [FRAMES]]   (default build/default, 300 frames)
# 32 progressive 1080p frames of a moving pattern are rendered once into files; the pipelines read
# them in a loop and weave two into each 1080i frame, so the source costs a file read and the
# weave. The pipeline without a deinterlacer is the baseline: each element's own cost per frame
# is its pipeline's time over the baseline's. Best of three runs each.
set -euo pipefail
build="${1:-build/default}" frames="${2:-300}"
plugin_dir="$build/gst"
[[ -f "$plugin_dir/libgstblockdeinterlace.so" ]] || { echo "no element in $plugin_dir: build first" >&2; exit 1; }
export GST_PLUGIN_PATH="$plugin_dir" GST_REGISTRY="$build/gst/bench-registry.bin"

caps="video/x-raw,format=I420,width=1920,height=1080,framerate=50/1"
store="$build/gst/bench-frames"
mkdir -p "$store"
[[ -f "$store/frame31.yuv" ]] ||
  gst-launch-1.0 -q videotestsrc num-buffers=32 pattern=ball ! "$caps" ! \
    multifilesink location="$store/frame%02d.yuv"
source="multifilesrc location=$store/frame%02d.yuv loop=true num-buffers=$((2 * frames)) caps=$caps \
! interlace field-pattern=1:1 top-field-first=true"

seconds() {  # ELEMENT...: wall seconds of one pipeline run through ELEMENT, best of three
  local best="" start end t
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    # shellcheck disable=SC2086
    gst-launch-1.0 -q $source ! "$@" ! fakesink sync=false >/dev/null
    end=$(date +%s.%N)
    t=$(awk "BEGIN{printf \"%.3f\", $end - $start}")
    if [[ -z "$best" ]] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}

printf '%-50s %8s %10s %12s\n' "pipeline (1080i25, $frames frames)" seconds "frames/s" "element ms"
base=$(seconds identity)
printf '%-50s %8s %10.0f %12s\n' "no deinterlacer" "$base" "$(awk "BEGIN{print $frames / $base}")" "-"
row() {  # LABEL ELEMENT...
  local label="$1" t
  shift
  t=$(seconds "$@")
  printf '%-50s %8s %10.0f %12.2f\n' "$label" "$t" "$(awk "BEGIN{print $frames / $t}")" \
    "$(awk "BEGIN{print ($t - $base) * 1000 / $frames}")"
}
for method in bob field-sad-4tap frame-sad-4tap pair-4tap; do
  row "blockdeinterlace method=$method" blockdeinterlace method=$method fields=first
done
row "blockdeinterlace method=field-sad-4tap fields=all" blockdeinterlace method=field-sad-4tap fields=all
row "deinterlace method=linear fields=top" deinterlace method=linear fields=top
row "deinterlace method=greedyh fields=top" deinterlace method=greedyh fields=top
row "deinterlace method=linear (all fields)" deinterlace method=linear
row "deinterlace method=greedyh (all fields)" deinterlace method=greedyh

# The library alone on the same frame size (Google Benchmark, frames not in the caches), when built.
bench_bin="$build/bench/deinterlace_bench"
if [[ -x "$bench_bin" ]]; then
  echo
  echo "library alone, 1920x1080 4:2:0, cold (bench/deinterlace_bench):"
  "$bench_bin" --benchmark_filter='^deint/lib/(0|2004|2005|2006)/1920x1080/mixed/cold$' \
    --benchmark_min_time=0.2 2>/dev/null | awk '/^deint/ {printf "  %-40s %8.2f ms\n", $1, $2 / 1e6}'
fi
