#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# pipeline_vs_tool.sh: gst-launch-1.0 with blockdeinterlace gives, byte for byte, the frames the
# command-line tool makes from the same interlaced input.
#
# Usage: pipeline_vs_tool.sh TOOL WORKDIR   (GST_PLUGIN_PATH names the element's folder)
# Exit codes: 0 equal, 1 a difference or a failed run, 77 gst-launch-1.0 or a needed element
# is missing (the test is skipped).
set -euo pipefail
tool="$1" work="$2"
command -v gst-launch-1.0 >/dev/null || { echo "gst-launch-1.0 not found: skipped"; exit 77; }
for element in videotestsrc interlace y4menc blockdeinterlace; do
  gst-inspect-1.0 "$element" >/dev/null 2>&1 || { echo "no $element element: skipped"; exit 77; }
done
mkdir -p "$work"

# Interlaced frames: two progressive frames of a moving pattern per interlaced frame.
source_of() {  # FORMAT WIDTH HEIGHT TFF
  echo "videotestsrc num-buffers=24 pattern=ball ! video/x-raw,format=$1,width=$2,height=$3,framerate=50/1" \
       "! interlace field-pattern=1:1 top-field-first=$4"
}

# Frames without the stream header (the two headers may word the same stream differently).
payload() { tail -n +2 "$1"; }

# The methods the element offers: the tool's, but 2008 (it does not).
mapfile -t offered < <("$tool" --list-methods | awk 'NR > 1 && $1 != 2008 { print $1 }')
((${#offered[@]} > 1)) || { echo "FAIL: $tool --list-methods listed no methods" >&2; exit 1; }

failed=0 runs=0
# y4menc writes rows at GStreamer's strides, so widths stay multiples of 4 and heights of 4 here;
# 88 is short of the library's 16-sample blocks (the element's copy path). The harness test
# covers odd sizes.
#       format width height top-field-first
for config in "I420 720 576 true" "I420 352 288 false" "Y42B 176 144 true" "Y444 96 64 false" \
              "I420 88 60 true"; do
  read -r format width height tff <<<"$config"
  name="$work/${format}_${width}x${height}_$tff"
  # shellcheck disable=SC2046
  gst-launch-1.0 -q $(source_of "$format" "$width" "$height" "$tff") ! y4menc ! \
    filesink location="$name.in.y4m"
  # "default": neither names a method, so both must start with the same one. Every other method
  # on the bottom-first CIF stream.
  methods=(0 2004 2006 default)
  if [[ $config == "I420 352 288 false" ]]; then
    for method in "${offered[@]}"; do
      [[ " ${methods[*]} " == *" $method "* ]] || methods+=("$method")
    done
  fi
  for method in "${methods[@]}"; do
    gst_method=(method="$method") tool_method=(-m "$method")
    [[ $method == default ]] && gst_method=() tool_method=()
    for fields in first all; do
      rate=frame
      [[ $fields == all ]] && rate=field
      out="$name.m$method.$fields"
      # shellcheck disable=SC2046
      gst-launch-1.0 -q $(source_of "$format" "$width" "$height" "$tff") ! \
        blockdeinterlace "${gst_method[@]}" fields="$fields" ! y4menc ! filesink location="$out.gst.y4m"
      if ! "$tool" "${tool_method[@]}" --keep auto --rate "$rate" "$name.in.y4m" "$out.tool.y4m"; then
        echo "FAIL: the tool failed on $name.in.y4m"
        failed=1
        continue
      fi
      runs=$((runs + 1))
      if [[ ! -s "$out.tool.y4m" ]] || (($(wc -c <"$out.tool.y4m") < 1000)); then
        echo "FAIL: no frames from the tool for $out"
        failed=1
      elif ! cmp -s <(payload "$out.gst.y4m") <(payload "$out.tool.y4m"); then
        echo "FAIL: $format ${width}x$height top-field-first=$tff method $method fields=$fields:" \
             "$(cmp <(payload "$out.gst.y4m") <(payload "$out.tool.y4m") 2>&1 | head -1)"
        failed=1
      fi
    done
  done
done
# Interleaved chroma: the element's NV12 and NV21 output, converted to I420, is the tool's output
# for the I420 frames of the same samples, for every method the element offers (2008 it does
# not). A coloured ball, so that the chroma planes move too.
colour_source() {  # FORMAT
  echo "videotestsrc num-buffers=12 pattern=ball foreground-color=0xffff3010" \
       "background-color=0xff2040c0 ! video/x-raw,format=$1,width=96,height=64,framerate=50/1" \
       "! interlace field-pattern=1:1 top-field-first=true"
}
for format in NV12 NV21; do
  name="$work/${format}_96x64"
  # shellcheck disable=SC2046
  gst-launch-1.0 -q $(colour_source "$format") ! videoconvert ! video/x-raw,format=I420 ! y4menc ! \
    filesink location="$name.in.y4m"
  for method in "${offered[@]}"; do
    out="$name.m$method"
    # shellcheck disable=SC2046
    gst-launch-1.0 -q $(colour_source "$format") ! blockdeinterlace method="$method" fields=first ! \
      videoconvert ! video/x-raw,format=I420 ! y4menc ! filesink location="$out.gst.y4m"
    if ! "$tool" -m "$method" --keep auto --rate frame "$name.in.y4m" "$out.tool.y4m"; then
      echo "FAIL: the tool failed on $name.in.y4m"
      failed=1
      continue
    fi
    runs=$((runs + 1))
    if ! cmp -s <(payload "$out.gst.y4m") <(payload "$out.tool.y4m"); then
      echo "FAIL: $format 96x64 method $method: the element's frames are not the tool's I420 frames"
      failed=1
    fi
  done
done
((failed)) && exit 1
echo "$runs pipelines equal the tool byte for byte"
