#!/usr/bin/env bash
# "timedemo demo1" off screen, measured twice: the share of processor time spent in the
# program's own code (perf, samples by object), and the allocations that its own code makes
# in the steady frames of the playback (a preloaded counter, bench/alloc_count.c).
#   bench/timedemo.sh [BUILD]     BUILD defaults to build/ (make it with ./run or ./test first)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
program="$build/brimvale"
[[ -x "$program" && -f "$build/sample/ov1/demo1.dem" ]] || { echo "build $build first" >&2; exit 1; }
work=$(mktemp -d)
scratch="$build/sample/timedemo_run"
trap 'rm -rf "$work" "$scratch"' EXIT
mkdir -p "$scratch"
# A scratch game folder keeps the configuration saved on quitting out of the shipped one.
# "quit" ends the program only from the console (elsewhere it opens the quit page), so the end
# of the playback brings the console down first.
run=("$program" -basedir "$build/sample" -game timedemo_run -window
    +alias OnTimedemoEnd '"toggleconsole;quit"' +timedemo demo1)
export SDL_VIDEODRIVER=offscreen

perf record -q -F 2000 -o "$work/perf.data" "${run[@]}" >/dev/null 2>&1
perf report -i "$work/perf.data" --sort dso --stdio -q 2>/dev/null >"$work/dso.txt"
own=$(awk '$2 == "brimvale" { sub("%", "", $1); print $1 }' "$work/dso.txt")
echo "processor time in the program's own code: ${own:-0}% (the rest by object below)"
head -6 "$work/dso.txt"

cc -shared -fPIC -O2 -o "$work/alloc_count.so" "$root/bench/alloc_count.c" -ldl
ALLOC_COUNT_OUT="$work/counts.txt" LD_PRELOAD="$work/alloc_count.so" "${run[@]}" >/dev/null 2>&1
# The first frames load the level and the last one shuts down; the frames between are steady.
awk '{ count[NR] = $1 } END {
    steady = 0; for (i = 4; i < NR; ++i) steady += count[i]
    printf "allocations by the program in %d steady frames: %d (%d while loading)\n", NR - 4, steady,
           count[1] + count[2] + count[3]
}' "$work/counts.txt"
grep -h "frames.*fps" "$scratch"/*.log 2>/dev/null || true
