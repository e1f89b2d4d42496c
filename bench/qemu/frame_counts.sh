#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# frame_counts.sh: guest instructions per rebuilt sample of one 4:2:0 frame, per method.
# Usage: frame_counts.sh "EMULATOR ARGS" PLUGIN.so FRAME_COST [WIDTHxHEIGHT]   (720x576 unless told;
# exit 0, or 1 when a run fails)
set -euo pipefail
read -r -a emulator <<<"$1"
plugin=$2
program=$3
size=${4:-720x576}
width=${size%x*}
height=${size#*x}
frames=4                               # counted frames beyond the first, which carries the set-up
rebuilt=$((width * height * 3 / 4)) # luma w*h/2 plus two chroma planes of (w/2)*(h/2)/2
out=$(mktemp)
trap 'rm -f "$out"' EXIT

count() { # method content frames -> guest instructions
    "${emulator[@]}" -plugin "$plugin,out=$out" "$program" "$1" "$2" "$3" "$size" >/dev/null
    sed -n 's/^guest instructions: //p' "$out"
}

printf '%-7s %-7s %s\n' method content insn/sample
for run in "0 static" "2002 static" "2004 static" "2002 moving" "2004 moving" \
    "2003 moving" "2005 moving" "2006 moving" "2007 moving" "2003 static" "2003 noisy" \
    "3003 static" "3003 noisy" "3003 moving"; do
    read -r method content <<<"$run"
    one=$(count "$method" "$content" 1)
    many=$(count "$method" "$content" $((1 + frames)))
    awk -v a="$one" -v b="$many" -v n="$frames" -v s="$rebuilt" -v m="$method" -v c="$content" \
        'BEGIN { printf "%-7s %-7s %.3f\n", m, c, (b - a) / n / s }'
done
