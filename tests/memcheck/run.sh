#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# run.sh: runs a configured and built test tree's CTest suite under valgrind memcheck.
# Usage: tests/memcheck/run.sh <build-dir> [extra ctest arguments, e.g. -R filter]
# Exit codes: 0 no test failed and valgrind reported nothing; 1 a test failed or valgrind reported
# an error or a leak; 2 bad usage.
set -euo pipefail

if (($# < 1)) || [[ ! -f "$1/CTestTestfile.cmake" ]]; then
    echo "usage: $0 <build-dir with CTestTestfile.cmake> [ctest arguments]" >&2
    exit 2
fi
build="$1"
shift
command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed" >&2; exit 1; }

# Every error or definite/indirect leak makes the test process exit 1, so ctest fails the test;
# the defect summary of the logs is checked as well.
options="--error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect"
options+=" --show-leak-kinds=definite,indirect --track-origins=yes --num-callers=30 -q"
# Tests whose wrapped process is bash, or Python doing packaging and type checks: valgrind would
# check the interpreter, not this project's code (the programs they start are not traced).
skip="${DEINT_MEMCHECK_EXCLUDE-^(tool_ffmpeg_interop|tool_splitting_recipe|tool_large_file|tool_adversarial|gst_pipeline_vs_tool|gst_guide|python\.(guide|typing|packaging|wheel|host_rules))\$}"
log="$build/Testing/memcheck-summary.txt"
mkdir -p "$build/Testing"
status=0
ctest --test-dir "$build" -T memcheck -j "${DEINT_JOBS:-4}" --output-on-failure \
    --overwrite MemoryCheckCommand="$(command -v valgrind)" \
    --overwrite MemoryCheckCommandOptions="$options" ${skip:+-E "$skip"} "$@" 2>&1 |
    tee "$log" || status=1
if sed -n '/^Memory checking results:/,$p' "$log" | grep -q ' - '; then
    echo "memcheck: valgrind reported defects (logs in $build/Testing/Temporary)" >&2
    status=1
fi
exit "$status"
