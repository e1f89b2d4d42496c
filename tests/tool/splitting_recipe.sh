#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# splitting_recipe.sh: runs the GNU parallel command of docs/splitting.md exactly as written
# there (taken from the document), with four local jobs, and compares the joined stream with
# the whole run's output, byte for byte, for a few methods, rates and segment lengths.
# Usage: splitting_recipe.sh PATH/TO/deinterlace PATH/TO/docs/splitting.md
# Exits 77 (skipped) without GNU parallel or ffmpeg.
set -euo pipefail
tool=$(realpath "$1")
doc=$2
for program in parallel ffmpeg; do
  if ! command -v "$program" >/dev/null; then
    echo "$program is not installed: skipped"
    exit 77
  fi
done

# The shell block after the recipe's marker line.
recipe=$(awk '/<!-- recipe: parallel-local/ { found = 1; next }
              found && /^```sh/ { inside = 1; next }
              inside && /^```/ { exit }
              inside { print }' "$doc")
if [[ -z $recipe || $recipe != *"parallel -k -j4"* ]]; then
  echo "FAIL: no GNU parallel recipe with -j4 found in $doc"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$tool" "$work/bin/deinterlace"
export PATH="$work/bin:$PATH"
cd "$work"
# 74 frames of a moving test picture, top field first.
ffmpeg -v error -f lavfi -i "testsrc2=size=176x144:rate=50" -frames:v 74 \
  -vf "format=yuv420p,interlace=scan=tff" -f yuv4mpegpipe - >in.y4m
echo "input: $(deinterlace --count-frames in.y4m) frames"

failures=0
# Method options, and segment lengths (even for the pair methods).
for setting in "-m 2004|5" "-m 2003 --rate field|1" "-m 2006|6" "-m 2007 --rate field|4" "-m 0|12"; do
  opts=${setting%|*}
  chunk=${setting#*|}
  in=in.y4m out=joined.y4m
  deinterlace -q $opts in.y4m whole.y4m
  rm -f joined.y4m
  if ! (eval "$recipe"); then
    echo "FAIL $opts, segments of $chunk: the recipe failed"
    failures=$((failures + 1))
  elif ! cmp joined.y4m whole.y4m; then
    echo "FAIL $opts, segments of $chunk: the joined output differs from the whole run"
    failures=$((failures + 1))
  else
    echo "ok $opts, segments of $chunk: $(stat -c %s joined.y4m) bytes, as the whole run"
  fi
done
((failures == 0))
