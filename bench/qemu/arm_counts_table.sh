#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# arm_counts_table.sh: the ARM instruction-count table (ARMv6, NEON armhf, NEON AArch64) in Markdown.
# Builds each ARM target's plugin and frame program (tests off) under build/counts-*, runs
# frame_counts.sh on each under qemu and joins the columns.
# Usage: bench/qemu/arm_counts_table.sh [WIDTHxHEIGHT]   (a 4:2:0 frame, 720x576 unless told)
# Exit codes: 0 table printed, 1 a build or a run failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

# column name | toolchain file | emulator
targets=(
  "ARMv6|cmake/arm-linux-gnueabihf-armv6.cmake|qemu-arm -cpu cortex-r5f -L /usr/arm-linux-gnueabihf"
  "NEON armhf|cmake/arm-linux-gnueabihf-neon.cmake|qemu-arm -L /usr/arm-linux-gnueabihf"
  "NEON AArch64|cmake/aarch64-linux-gnu.cmake|qemu-aarch64 -L /usr/aarch64-linux-gnu"
)
size=${1:-720x576}

declare -A value
rows=()
for t in "${targets[@]}"; do
  IFS='|' read -r name toolchain emulator <<<"$t"
  dir="build/counts-$(tr -cd 'a-z0-9' <<<"${name,,}")"
  cmake --no-warn-unused-cli -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DDEINT_BUILD_TESTS=OFF >/dev/null
  cmake --build "$dir" --target insn_count frame_cost -j4 >/dev/null
  while read -r method content count; do
    [[ $method == method ]] && continue
    key="$method $content"
    [[ $name == ARMv6 ]] && rows+=("$key")  # the row order of the first column
    value["$name|$key"]=$count
  done < <(bench/qemu/frame_counts.sh "$emulator" "$dir/bench/qemu/libinsn_count.so" \
    "$dir/bench/qemu/frame_cost" "$size")
done

echo "| method | content | ARMv6 | NEON armhf | NEON AArch64 |"
echo "|---|---|---:|---:|---:|"
for key in "${rows[@]}"; do
  read -r method content <<<"$key"
  printf '| %s | %s | %s | %s | %s |\n' "$method" "$content" "${value["ARMv6|$key"]}" \
    "${value["NEON armhf|$key"]}" "${value["NEON AArch64|$key"]}"
done
