#!/usr/bin/env bash
# arm_counts.sh: executed guest instructions per rebuilt sample on the ARM builds, under qemu-user.
# Builds the counting plugin for the host, the guest program for each ARM build whose toolchain is
# present, and prints a Markdown table. Exit codes: 0 table printed, 1 a build or run failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

plugin_dir="build/arm-counts-plugin"
mkdir -p "$plugin_dir"
cc -shared -fPIC -O2 -fvisibility=hidden -Wall -Wextra -Werror \
  -o "$plugin_dir/insn_count.so" bench/arm/insn_count.c

# name | toolchain file | build directory | qemu | sysroot
builds=(
  "ARMv6|cmake/arm-linux-gnueabihf-armv6.cmake|build/count-armv6|qemu-arm|/usr/arm-linux-gnueabihf"
  "NEON armhf|cmake/arm-linux-gnueabihf-neon.cmake|build/count-neon|qemu-arm|/usr/arm-linux-gnueabihf"
  "NEON AArch64|cmake/aarch64-linux-gnu.cmake|build/count-aarch64|qemu-aarch64|/usr/aarch64-linux-gnu"
)
# label | method | content
cases=(
  "line average (0)|0|still"
  "field SAD, still (2002)|2002|still"
  "field SAD 4-tap, still (2004)|2004|still"
  "field SAD 4-tap, moving (2004)|2004|moving"
)
# A 720x576 4:2:0 frame rebuilds w x h x 3/4 samples.
rebuilt=$((720 * 576 * 3 / 4))

count() {  # qemu sysroot binary args... -> executed instructions
  local qemu=$1 sysroot=$2
  shift 2
  "$qemu" -L "$sysroot" -plugin "$root/$plugin_dir/insn_count.so" -d plugin "$@" 2>&1 >/dev/null |
    sed -n 's/^insns: //p'
}

header="| case |"
rule="|---|"
declare -A per_sample
present=()
for b in "${builds[@]}"; do
  IFS='|' read -r name toolchain dir qemu sysroot <<<"$b"
  if [[ ! -f $toolchain ]]; then
    echo "skipping $name: no $toolchain" >&2
    continue
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DDEINT_BUILD_TESTS=OFF -DDEINT_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$dir" --target arm_count -j4 >/dev/null
  present+=("$name")
  header+=" $name |"
  rule+="---:|"
  for c in "${cases[@]}"; do
    IFS='|' read -r label method content <<<"$c"
    run=$(count "$qemu" "$sysroot" "$dir/bench/arm/arm_count" "$method" "$content" run)
    skip=$(count "$qemu" "$sysroot" "$dir/bench/arm/arm_count" "$method" "$content" skip)
    per_sample["$name|$label"]=$(awk -v r="$run" -v s="$skip" -v n="$rebuilt" \
      'BEGIN { printf "%.3f", (r - s) / n }')
  done
done

echo "Executed guest instructions per rebuilt sample, 720x576 4:2:0, one frame:"
echo
echo "$header"
echo "$rule"
for c in "${cases[@]}"; do
  IFS='|' read -r label _ _ <<<"$c"
  line="| $label |"
  for name in "${present[@]}"; do line+=" ${per_sample["$name|$label"]} |"; done
  echo "$line"
done
