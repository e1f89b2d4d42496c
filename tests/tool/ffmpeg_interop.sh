#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# ffmpeg_interop.sh: ffmpeg makes interlaced streams from a test source, the tool deinterlaces
# them in a pipe with every method at both rates, and ffmpeg reads every frame back.
# Usage: ffmpeg_interop.sh PATH/TO/deinterlace. Exits 77 (skipped) without ffmpeg.
set -euo pipefail
tool=$1
if ! command -v ffmpeg >/dev/null; then
  echo "ffmpeg is not installed: skipped"
  exit 77
fi

input_frames=6
# Size, pixel format and field order; odd sizes are scaled to before interlacing.
formats=("320x240 yuv420p tff" "321x243 yuv420p bff" "322x242 yuv422p tff"
         "161x120 yuv444p tff" "160x120 gray bff")
methods=$("$tool" --list-methods | awk 'NR > 1 { print $1 }')
failures=0
for format in "${formats[@]}"; do
  read -r size pix_fmt order <<<"$format"
  source=$(mktemp)
  output=$(mktemp)
  trap 'rm -f "$source" "$output"' EXIT
  ffmpeg -v error -f lavfi -i "testsrc2=size=320x240:rate=25" -frames:v "$input_frames" \
    -vf "scale=${size/x/:},format=$pix_fmt,interlace=scan=$order" -f yuv4mpegpipe -strict -1 - \
    >"$source"
  for method in $methods; do
    for rate in frame field; do
      want=$input_frames
      [[ $rate == field ]] && want=$((2 * input_frames))
      # The tool in a pipe, then the frames that ffmpeg decodes from its output, one line each.
      if ! cat "$source" | "$tool" -q -m "$method" --rate "$rate" >"$output"; then
        echo "FAIL $size $pix_fmt $order method $method rate $rate: the tool failed"
        failures=$((failures + 1))
        continue
      fi
      got=$(ffmpeg -v error -f yuv4mpegpipe -i - -f framecrc - <"$output" | grep -vc '^#' || true)
      header=$(head -c 200 "$output" | head -n 1 || true)
      if [[ $got != "$want" || $header != *" Ip"* ]]; then
        echo "FAIL $size $pix_fmt $order method $method rate $rate: $got of $want frames, header: $header"
        failures=$((failures + 1))
      fi
    done
  done
  rm -f "$source" "$output"
done
if ((failures)); then
  exit 1
fi
echo "ffmpeg read back every frame: $(wc -w <<<"$methods") methods x 2 rates x ${#formats[@]} formats"
