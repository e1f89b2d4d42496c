#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# run.sh: builds the libFuzzer targets (fuzz preset), replays their kept inputs, then fuzzes each
# target for a bounded time from its committed seed corpus, all targets at once.
# Usage: fuzz/run.sh [seconds per target, default 60]
# Exit codes: 0 no target found a fault; 1 a target crashed, hung or failed a check (the input is
# saved under build/fuzz/artifacts/<target>/: copy it to fuzz/regressions/<target>/ to keep it).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

mkdir -p build
if ! cmake --workflow --preset fuzz >build/fuzz-workflow.log 2>&1; then
    tail -n 40 build/fuzz-workflow.log >&2
    echo "fuzz: the fuzz preset failed to build or to replay its inputs (build/fuzz-workflow.log)" >&2
    exit 1
fi
targets=(deinterlace_safe broken_limits backends)
[[ -x build/fuzz/fuzz/y4m_reader_fuzz ]] && targets+=(y4m_reader)

pids=()
for t in "${targets[@]}"; do
    work="build/fuzz/work/$t"
    artifacts="build/fuzz/artifacts/$t/"
    rm -rf "$work" && mkdir -p "$work" "$artifacts"
    # New inputs go to the scratch corpus (first directory); the committed seeds stay as they are.
    "build/fuzz/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=4096 -print_final_stats=1 -artifact_prefix="$artifacts" \
        "$work" "fuzz/corpus/$t" >"build/fuzz/$t.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    t="${targets[$i]}"
    if wait "${pids[$i]}"; then
        echo "fuzz $t: $(grep -E '^(Done|stat::number_of_executed_units)' "build/fuzz/$t.log" | tail -1)"
    else
        status=1
        echo "fuzz $t: FAILED, see build/fuzz/$t.log; input saved in build/fuzz/artifacts/$t/" >&2
        grep -E ' row [0-9-]+ column |_fuzz: |ERROR|runtime error|SUMMARY' "build/fuzz/$t.log" |
            head -5 >&2 || true
        for input in "build/fuzz/artifacts/$t/"*; do
            [[ -f "$input" ]] && echo "  reproduce: build/fuzz/fuzz/${t}_fuzz $input" >&2
        done
    fi
done
exit "$status"
