#!/usr/bin/env bash
# What the window's blocking per-row hand-offs cost: the same run from "Generate" in the window
# (offscreen) and directly without a display, rounds alternating; prints medians and the ratio.
#
# usage: bench/window_handoffs.sh [--size N] [--rounds R] [--dir FOLDER] [--drop-caches]
#
# --drop-caches (root only) empties the page cache before each run: at 16384² each run writes
# 31.5 GB, and how fast the next one can copy into the cache depends on what that left behind.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lib.sh
size=4096
rounds=5
drop=0
parse_options "--drop-caches:drop=1" "$@"

cmake --preset bench -DTERRAFOLD_BUILD_UI=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target window_run make_bmp >/dev/null
mkdir -p "$work"
image=$(bench_bmp rgb24)
export QT_QPA_PLATFORM=offscreen

: >"$work/window.txt"; : >"$work/direct.txt"
# Each run leaves the disk busy with the one before it: the order alternates (window first in odd
# rounds, direct first in even ones) so that neither side always pays for the other.
run() {
  rm -f "${image%.bmp}.obj"
  if ((drop)); then drop_page_cache; else sync; fi
  "$build/bench/window_run" "$1" "$image" >>"$work/$1.txt"
}
# One run first that is not counted: the first run after a while touches memory the virtual
# machine has given back, and is much slower than the rest.
run direct
: >"$work/direct.txt"
for ((round = 1; round <= rounds; round++)); do
  if ((round % 2)); then run window; run direct; else run direct; run window; fi
done
rm -f "${image%.bmp}.obj"
window=$(median <"$work/window.txt")
direct=$(median <"$work/direct.txt")
echo "== ${size}x${size}: $((3 * size)) hand-offs, $rounds rounds, medians"
printf '  in the window     %8.3f s\n' "$window"
printf '  without display   %8.3f s\n' "$direct"
awk -v a="$window" -v b="$direct" 'BEGIN {printf "  hand-off cost     %+7.1f %%\n", 100 * (a / b - 1)}'
