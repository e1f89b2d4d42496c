#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# adversarial.sh: the tool attacked as a careless user, a shell and a full disk would: signals at
# random moments for every method at both rates (what is kept is a prefix of the whole run, and
# --start resumes it), files named twice in every combination, inputs cut at random bytes, full
# disks, and address-space limits with 1 to 64 threads.
# Usage: adversarial.sh TOOL [SEED [native|emulated|sanitized]]   (default 2027 native; under an
# emulator or a sanitizer no address-space limits, and an emulator's runs are given smaller frames)
# Exit codes: 0 passed, 1 failed (the first failure and the seed are on stderr), 77 skipped (no
# python3 to write the streams).
set -euo pipefail
command -v python3 >/dev/null || { echo "adversarial: no python3" >&2; exit 77; }
# Job control: background runs keep SIGINT (a shell without it starts them with SIGINT ignored).
set -m

tool=$(realpath "$1")
seed=${2:-2027}
build=${3:-native}
RANDOM=$seed
dir=$(mktemp -d)
# Only this shell cleans up: a child it forked for a run that a signal ends before its exec would
# run the trap as well.
main=$BASHPID
trap '[[ $BASHPID != "$main" ]] || rm -rf "$dir"' EXIT
cd "$dir"

fail() {
  echo "adversarial (seed $seed): $*" >&2
  exit 1
}

# A stream of random samples from the seed: W H FRAMES NAME.
stream() {
  python3 - "$@" "$seed" <<'PY'
import random, sys
w, h, frames, name, seed = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
random.seed(seed)
with open(name, "wb") as out:
    out.write(b"YUV4MPEG2 W%d H%d F25:1 It C420jpeg\n" % (w, h))
    for _ in range(frames):
        out.write(b"FRAME\n" + random.randbytes(w * h * 3 // 2))
PY
}

# Frames large enough that a run lasts long enough for signals to fall inside it.
if [[ $build == emulated ]]; then width=320 height=240; else width=720 height=576; fi
stream $width $height 16 in.y4m
frame_bytes=$((6 + width * height * 3 / 2))
mapfile -t methods < <("$tool" --list-methods | awk 'NR > 1 { print $1 }')
((${#methods[@]} >= 9)) || fail "--list-methods lists ${#methods[@]} methods"

# 1. Signals at random moments, from a file and from a pipe: exit 0 with the whole run, or exit
# 130/143 with a prefix of it in whole frames; --start at the first input frame not written,
# joined, gives the whole run.
stopped=0
runs=0
for method in "${methods[@]}"; do
  for rate in frame field; do
    outputs=1
    [[ $rate == field ]] && outputs=2
    "$tool" -q -m "$method" --rate "$rate" in.y4m whole.y4m || fail "$method $rate: whole run"
    for attempt in 1 2; do
      signal=$((attempt == 1 ? 2 : 15))
      delay=$(printf '0.%03d' $((RANDOM % 10)))
      what="method $method, $rate rate, signal $signal after ${delay}s"
      rm -f out.y4m
      if ((RANDOM % 2)); then
        "$tool" -q -m "$method" --rate "$rate" --threads $((1 + RANDOM % 4)) in.y4m out.y4m \
          2>err &
      else
        cat in.y4m | "$tool" -q -m "$method" --rate "$rate" - out.y4m 2>err &
      fi
      pid=$!
      sleep "$delay"
      kill -"$signal" "$pid" 2>/dev/null || true
      code=0
      wait "$pid" || code=$?
      runs=$((runs + 1))
      if ((code == 0)); then
        cmp -s out.y4m whole.y4m || fail "$what: exit 0 but not the whole run"
        continue
      fi
      ((code == 128 + signal)) || fail "$what: exit $code: $(cat err)"
      stopped=$((stopped + 1))
      [[ -s out.y4m ]] || continue # stopped before its header
      size=$(stat -c %s out.y4m)
      cmp -s -n "$size" out.y4m whole.y4m || fail "$what: not a prefix of the whole run"
      kept=$(sed -n 's/.*(kept \([0-9]*\) whole frames.*/\1/p' err)
      [[ -n $kept ]] || fail "$what: no count of frames kept: $(cat err)"
      header=$(head -n 1 whole.y4m | wc -c)
      ((size == header + kept * frame_bytes)) || fail "$what: $size bytes for $kept frames"
      ((kept % outputs == 0)) || fail "$what: $kept frames at $rate rate"
      "$tool" -q -m "$method" --rate "$rate" --no-header --start $((kept / outputs)) in.y4m rest.y4m ||
        fail "$what: resuming with --start $((kept / outputs))"
      cat out.y4m rest.y4m | cmp -s - whole.y4m || fail "$what: resumed, not the whole run"
    done
  done
done
echo "signals: $stopped of $runs runs stopped by the signal, every one a prefix that resumes"

# 2. Every pair of files of a run of which one is written, named alike or by a hard link: exit 2,
# nothing changed.
slots=(INPUT --psnr OUTPUT --stats --png --map)
clashes=0
for ((i = 0; i < ${#slots[@]}; ++i)); do
  for ((j = i + 1; j < ${#slots[@]}; ++j)); do
    ((j >= 2)) || continue # the two files read may be one
    for spelling in same link; do
      cp in.y4m a.y4m
      rm -f b.y4m
      if [[ $spelling == link ]]; then ln a.y4m b.y4m; fi
      declare -A name=([INPUT]=in.y4m [--psnr]=in.y4m [OUTPUT]=o.y4m [--stats]=s.csv
        [--png]=p.png [--map]=m.png)
      name[${slots[$i]}]=a.y4m
      name[${slots[$j]}]=$([[ $spelling == link ]] && echo b.y4m || echo a.y4m)
      before=$(md5sum a.y4m)
      code=0
      "$tool" -q --psnr "${name[--psnr]}" --stats "${name[--stats]}" --snapshot 1 \
        --png "${name[--png]}" --map "${name[--map]}" "${name[INPUT]}" "${name[OUTPUT]}" \
        2>err || code=$?
      ((code == 2)) || fail "${slots[$i]} and ${slots[$j]} ($spelling): exit $code: $(cat err)"
      grep -q -- "${slots[$i]}" err && grep -q -- "${slots[$j]}" err ||
        fail "${slots[$i]} and ${slots[$j]}: the message names not both: $(cat err)"
      [[ $(md5sum a.y4m) == "$before" ]] || fail "${slots[$i]} and ${slots[$j]}: a.y4m changed"
      clashes=$((clashes + 1))
    done
  done
done
echo "files named twice: $clashes combinations refused"

# 3. Inputs cut at random bytes: exit 4 (0 for a cut between frames), the whole frames before the
# cut written as the run over those frames alone writes them.
for attempt in 1 2 3 4 5 6; do
  cut=$(((RANDOM * 32768 + RANDOM) % $(stat -c %s in.y4m)))
  rm -f out.y4m
  head -c "$cut" in.y4m >cut.y4m
  code=0
  "$tool" -q -m 2003 cut.y4m out.y4m 2>err || code=$?
  header=$(head -n 1 in.y4m | wc -c)
  want=4
  ((cut < header || (cut - header) % frame_bytes != 0)) || want=0 # a cut between frames
  ((code == want)) || fail "cut at $cut: exit $code: $(cat err)"
  ((cut >= header)) || continue
  head -c $((header + (cut - header) / frame_bytes * frame_bytes)) in.y4m >whole_frames.y4m
  code=0
  "$tool" -q -m 2003 whole_frames.y4m want.y4m 2>err || code=$?
  if ((code == 0)); then
    cmp -s out.y4m want.y4m || fail "cut at $cut: not the run over the whole frames before it"
  fi
done
echo "truncation: 6 cuts at random bytes, each exit 4 with whole frames"

# 4. Full disks: the video, the side files and standard output.
while IFS='|' read -r args redirection; do
  code=0
  eval "\"\$tool\" $args 2>err $redirection" || code=$?
  ((code == 5)) || fail "$args $redirection: exit $code: $(cat err)"
  [[ $(wc -l <err) == 1 ]] || fail "$args $redirection: not one line: $(cat err)"
done <<'EOF'
-q in.y4m /dev/full|
-q in.y4m -|>/dev/full
-q --stats /dev/full in.y4m /dev/null|
-q --snapshot 2 --png /dev/full in.y4m /dev/null|
-q --snapshot 2 --map /dev/full in.y4m /dev/null|
--help|>/dev/full
--version|>/dev/full
--list-methods|>/dev/full
--count-frames in.y4m|>/dev/full
-q -m try --psnr in.y4m in.y4m /dev/null|>/dev/full
EOF
echo "full disks: 10 writes, each exit 5 with one line"

# 5. Address-space limits: N + 7 frames and about a megabyte a thread, 1 to 64 threads alike.
if [[ $build == native ]]; then
  "$tool" -q -m 2004 --rate field --threads 1 in.y4m want.y4m
  for threads in 1 2 8 32 64; do
    kib=$((24 * 1024 + (threads + 7) * 608 + threads * 1536))
    (ulimit -v "$kib" && "$tool" -q -m 2004 --rate field --threads "$threads" in.y4m out.y4m) 2>err ||
      fail "ulimit -v $kib, --threads $threads: $(cat err)"
    cmp -s out.y4m want.y4m || fail "ulimit -v $kib, --threads $threads: not one thread's bytes"
    echo "ulimit -v $kib KiB: --threads $threads passes"
  done
else
  echo "address-space limits: skipped (emulator or sanitizer)"
fi
