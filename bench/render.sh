#!/usr/bin/env bash
# The software view: drawing a relief of a million triangles at 1024 x 768 (render_bench), and
# terrafold-cli --render against the same run without it on a synthetic size x size BMP, rounds
# alternating. Prints medians and the ratio of the two runs.
#
# usage: bench/render.sh [--size N] [--rounds R] [--dir FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lib.sh
size=2048
rounds=5
parse_options "" "$@"

cmake --preset bench >/dev/null
cmake --build "$build" -j "$(nproc)" --target terrafold-cli make_bmp render_bench >/dev/null
mkdir -p "$work"

echo "== renderView, 1024x768"
"$build/bench/render_bench" --benchmark_min_time=1 2>/dev/null | grep -E '^BM_'

image=$(bench_bmp rgb24)
# label ARGS...: one line of medians for the run with and without --render.
compare() {
  local label=$1
  shift
  : >"$work/plain.txt"; : >"$work/render.txt"
  for ((round = 1; round <= rounds; round++)); do
    rm -f "$work/run".*
    measure "$build/terrafold-cli" --quiet "$@" --output "$work/run.$format" "$image" >>"$work/plain.txt"
    rm -f "$work/run".*
    measure "$build/terrafold-cli" --quiet "$@" --output "$work/run.$format" --render "$work/run.png" "$image" \
      >>"$work/render.txt"
  done
  bytes=$(stat -c %s "$work/run.png")
  rm -f "$work/run".*
  printf '  %-22s %6.2f s, with --render %6.2f s (peak RSS %d MiB, PNG %d KB); ratio %s\n' "$label" \
    "$(median_of "$work/plain.txt" 1)" "$(median_of "$work/render.txt" 1)" \
    $(($(median_of "$work/render.txt" 2) / 1024)) $((bytes / 1000)) "$(round_ratios "$work/render.txt" "$work/plain.txt")"
}
echo "== terrafold-cli on a ${size}x${size} BMP, $rounds rounds, medians"
format=obj compare "obj"
format=stl compare "stl" --format stl
format=glb compare "glb --texture" --format glb --texture
