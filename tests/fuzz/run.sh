#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer, then runs each over its seeds and
# regression cases for a while.
# Usage: tests/fuzz/run.sh [BUILD_DIR] [SECONDS] [TARGET...]
#   BUILD_DIR  default build-fuzz under the source folder
#   SECONDS    time for each target, default 20
#   TARGET     names without "fuzz_" (map, pack, ...); default every target
# Inputs that grow coverage are kept in BUILD_DIR/fuzz-corpus/TARGET, so that a later run goes
# on from there; a fault's input is written to BUILD_DIR/fuzz-findings/TARGET/. Ends with
# status 1 when any target found a fault.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build-fuzz}
seconds=${2:-20}
shift $(($# < 2 ? $# : 2))

jobs=$(nproc)
if ((jobs > 8)); then jobs=8; fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRIMVALE_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs"

targets=("$@")
if ((${#targets[@]} == 0)); then
    for program in "$build"/tests/fuzz/fuzz_*; do
        [[ -x "$program" && -f "$program" ]] || continue
        targets+=("${program##*/fuzz_}")
    done
fi

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_AUDIODRIVER=dummy
failed=()
for target in "${targets[@]}"; do
    program="$build/tests/fuzz/fuzz_$target"
    corpus="$build/fuzz-corpus/$target"
    findings="$build/fuzz-findings/$target"
    mkdir -p "$corpus" "$findings"
    inputs=("$corpus" "$build/fuzz-seeds/$target")
    if [[ -d "$root/tests/fuzz/regressions/$target" ]]; then inputs+=("$root/tests/fuzz/regressions/$target"); fi
    echo "== fuzz_$target for $seconds s"
    # A slow input (over 10 s) counts as a hang; the log keeps the run's figures.
    if "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$findings/" "${inputs[@]}" >"$findings/last-run.log" 2>&1; then
        grep -E "^#[0-9]+ +DONE|stat::number_of_executed_units" "$findings/last-run.log" || true
    else
        echo "fuzz_$target found a fault: see $findings/last-run.log" >&2
        tail -n 40 "$findings/last-run.log" >&2
        failed+=("$target")
    fi
done
if ((${#failed[@]})); then
    echo "faults found by: ${failed[*]}" >&2
    exit 1
fi
