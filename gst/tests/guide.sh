#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# guide.sh: runs the command blocks of gst/README.md as printed (all but the package install and
# the build), in a folder whose build/default is this build, and checks what they make.
#
# Usage: guide.sh README BUILD_DIR WORKDIR
# Exit codes: 0 the guide ran, 1 a command failed or made the wrong files, 77 an element the guide
# uses is missing (the test is skipped).
set -euo pipefail
readme="$1" build="$2" work="$3"
command -v gst-launch-1.0 >/dev/null || { echo "gst-launch-1.0 not found: skipped"; exit 77; }
for element in videotestsrc interlace x264enc mpegtsmux decodebin avdec_h264 mp4mux videoconvert \
               y4menc y4mdec tee queue; do
  gst-inspect-1.0 "$element" >/dev/null 2>&1 || { echo "no $element element: skipped"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work/build"
ln -s "$build" "$work/build/default"

# The ```sh blocks, all but the one that installs the packages and builds.
script="$work/guide-commands.sh"
awk '/^```sh$/ { block = 1; text = ""; next }
     /^```$/ && block { block = 0; if (text !~ /apt-get/) printf "%s", text; next }
     block { text = text $0 "\n" }' "$readme" >"$script"
grep -q gst-launch-1.0 "$script" || { echo "FAIL: no commands found in $readme"; exit 1; }

cd "$work"
if ! output=$(timeout 300 bash -e "$script" 2>&1); then
  echo "$output" | tail -n 20
  echo "FAIL: a command of the guide failed"
  exit 1
fi
failed=0
[[ $output == *same* ]] || { echo "FAIL: the element's frames differ from the tool's"; failed=1; }
for file in out.mp4 gst.y4m progressive.y4m interlaced.y4m; do
  [[ -s $file ]] || { echo "FAIL: the guide made no $file"; failed=1; }
done
((failed)) && exit 1
cd / && rm -rf "$work"  # some 80 MB of frames
echo "the guide's commands ran as printed"
