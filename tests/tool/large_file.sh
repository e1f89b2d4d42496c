#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# large_file.sh: the tool on a stream past 4 GiB, a sparse file whose samples are holes: the
# same-file check, --count-frames, a segment read at its end, and a full disk cut back there.
# Usage: large_file.sh TOOL [EMULATOR...]   (the emulator of a cross build, e.g. qemu-arm -L ROOT)
# Exit codes: 0 passed, 1 failed, 77 skipped (no sparse files here).
set -euo pipefail

tool=$(realpath "$1")
shift
emulated=("$@")
deint() { "${emulated[@]}" "$tool" "$@"; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

fail() {
  echo "large_file: $*" >&2
  exit 1
}

# 4096x4096 mono, 16 MiB a frame: 257 frames end past 4 GiB.
header='YUV4MPEG2 W4096 H4096 F25:1 It Cmono'
frame_bytes=$((4096 * 4096))
record=$((6 + frame_bytes))
frames=257
header_bytes=$((${#header} + 1))
size=$((header_bytes + frames * record))

printf '%s\n' "$header" >big.y4m
truncate -s "$size" big.y4m
if (($(du -k big.y4m | cut -f1) > 1024)); then
  echo "large_file: this file system does not keep sparse files" >&2
  exit 77
fi
for ((k = 0; k < frames; ++k)); do
  printf 'FRAME\n' | dd of=big.y4m bs=1M seek=$((header_bytes + k * record)) oflag=seek_bytes \
    conv=notrunc status=none
done
# The first row of the last frame, past 4 GiB: the kept top field shows it.
last_row=$((header_bytes + (frames - 1) * record + 6))
head -c 4096 /dev/zero | tr '\0' 'A' |
  dd of=big.y4m bs=1M seek=$last_row oflag=seek_bytes conv=notrunc status=none
((last_row > 4294967296)) || fail "the test stream does not pass 4 GiB"

# The input as the output, by its name or a hard link: refused, the input left whole.
ln big.y4m link.y4m
for out in big.y4m link.y4m; do
  code=0
  deint -q big.y4m "$out" 2>err.txt || code=$?
  ((code == 2)) || fail "big.y4m $out: exit $code, not 2: $(cat err.txt)"
  grep -q "is the input file" err.txt || fail "big.y4m $out: $(cat err.txt)"
  (($(stat -c %s big.y4m) == size)) || fail "big.y4m $out: the input was changed"
done

count=$(deint --count-frames big.y4m) || fail "--count-frames failed"
((count == frames)) || fail "--count-frames gave $count, not $frames"

# The last two frames, sought to: the output holds the row written past 4 GiB.
deint -q -m bob --threads 1 --start $((frames - 2)) big.y4m tail.y4m ||
  fail "--start $((frames - 2)): exit $?"
out_header=$(head -n 1 tail.y4m)
(($(stat -c %s tail.y4m) == ${#out_header} + 1 + 2 * record)) ||
  fail "--start $((frames - 2)): $(stat -c %s tail.y4m) bytes"
row=$(dd if=tail.y4m bs=4096 count=1 skip=$(($(stat -c %s tail.y4m) - frame_bytes)) \
  iflag=skip_bytes status=none)
[[ $row == "$(head -c 4096 /dev/zero | tr '\0' 'A')" ]] ||
  fail "--start $((frames - 2)): the last frame's first row is not the one of the input"

# Appended to a file of 4.5 GiB whose size limit falls inside the second frame, or at the
# file's end: cut back to the header and the first frame past 4 GiB, or to what it held.
base=$((4608 * 1024 * 1024))
for kept in 1 0; do
  truncate -s 0 full.y4m
  truncate -s $base full.y4m
  limit=$base
  ((kept == 0)) || limit=$((base + header_bytes + record + record / 2))
  code=0
  (
    ulimit -f $((limit / 1024))
    deint -q -m bob --threads 1 --start $((frames - 2)) big.y4m - >>full.y4m 2>err.txt
  ) || code=$?
  ((code == 5)) || fail "full disk, $kept kept: exit $code, not 5: $(cat err.txt)"
  grep -q "(kept $kept whole frames)" err.txt || fail "full disk, $kept kept: $(cat err.txt)"
  expected=$base
  ((kept == 0)) || expected=$((base + ${#out_header} + 1 + record))
  (($(stat -c %s full.y4m) == expected)) ||
    fail "full disk, $kept kept: $(stat -c %s full.y4m) bytes, not $expected"
done
echo "large_file: passed (${emulated[*]:-native})"
