#!/usr/bin/env bash
# gst_pipeline.sh: frames per second of blockdeinterlace in a 1080i GStreamer pipeline, beside
# GStreamer's own deinterlace element (methods linear and greedyh) and no deinterlacer.
#
# Usage: bench/gst_pipeline.sh [BUILD_DIR [FRAMES]]   (default build/default, 300 frames)
# The source renders one frame and repeats it (videotestsrc pattern=solid-color... would hide
# motion, so a moving pattern is rendered once per frame and the no-deinterlacer pipeline is the
# baseline): each element's own cost is the time over the baseline's.
set -euo pipefail
build="${1:-build/default}" frames="${2:-300}"
plugin_dir="$build/gst"
[[ -f "$plugin_dir/libgstblockdeinterlace.so" ]] || { echo "no element in $plugin_dir: build first" >&2; exit 1; }
export GST_PLUGIN_PATH="$plugin_dir" GST_REGISTRY="$build/gst/bench-registry.bin"

# Progressive 1080p50 frames woven into 1080i25 frames, in place through the element.
source="videotestsrc num-buffers=$((2 * frames)) pattern=ball ! \
video/x-raw,format=I420,width=1920,height=1080,framerate=50/1 ! interlace field-pattern=1:1 top-field-first=true"

seconds() {  # PIPELINE...: wall seconds of one run, best of three
  local best="" t
  for _ in 1 2 3; do
    t=$( { /usr/bin/time -f %e gst-launch-1.0 -q $source ! "$@" ! fakesink sync=false >/dev/null; } 2>&1 | tail -1)
    if [[ -z "$best" ]] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}

printf '%-44s %8s %10s %12s\n' "pipeline (1080i25, $frames frames)" seconds "frames/s" "element ms"
base=$(seconds identity)
printf '%-44s %8s %10.0f %12s\n' "no deinterlacer" "$base" "$(awk "BEGIN{print $frames / $base}")" "-"
row() {  # LABEL ELEMENT...
  local label="$1" t
  shift
  t=$(seconds "$@")
  printf '%-44s %8s %10.0f %12.2f\n' "$label" "$t" "$(awk "BEGIN{print $frames / $t}")" \
    "$(awk "BEGIN{print ($t - $base) * 1000 / $frames}")"
}
for method in bob field-sad-4tap frame-sad-4tap pair-4tap; do
  row "blockdeinterlace method=$method" blockdeinterlace method=$method
done
row "blockdeinterlace method=field-sad-4tap fields=all" blockdeinterlace method=field-sad-4tap fields=all
row "deinterlace method=linear fields=top" deinterlace method=linear fields=top
row "deinterlace method=greedyh fields=top" deinterlace method=greedyh fields=top
row "deinterlace method=linear (all fields)" deinterlace method=linear
row "deinterlace method=greedyh (all fields)" deinterlace method=greedyh
