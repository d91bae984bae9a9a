#!/usr/bin/env bash
# Simplification bench: terrafold-cli --max-error against greedy_reference (greedy insertion into a
# Delaunay triangulation) on the Jacksboro fault DEM resampled to N x N, at E = 0.1 and 1, rounds
# alternating. Both see a pixel as one unit in x and y and heights 0..100. Prints for each side the
# triangles, the median wall seconds and peak RSS, and the ratios terrafold / reference; and first
# what terrafold-cli takes with nothing to keep (a bound no pixel exceeds): starting, reading the
# raster twice through GDAL and writing, the part of its time and memory that is not simplification.
#
# usage: bench/simplify_bench.sh [--size N] [--rounds R] [--dir FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lib.sh
size=2048
rounds=3
parse_options "" "$@"

cmake --preset bench >/dev/null
cmake --build "$build" -j 2 --target terrafold-cli greedy_reference >/dev/null
mkdir -p "$work"

# The terrain is made once; prepare_terrain.py writes both files under temporary names first.
tif="$work/jacksboro_${size}.tif"
raw="$work/jacksboro_${size}.f32"
if [ ! -f "$tif" ] || [ ! -f "$raw" ]; then
  /usr/bin/python3 bench/prepare_terrain.py --size "$size" --out "$work"
fi

# The number in a PLY header line "element NAME N".
ply_count() { head -c 4096 "$1" | grep -a -m1 "^element $2 " | cut -d' ' -f3; }

ply="$work/simplified.ply"
: >"$work/fixed_times.txt"
for ((round = 1; round <= rounds; round++)); do
  rm -f "$ply"
  measure "$build/terrafold-cli" --quiet --hmin 0 --hmax 100 --u $((size - 1)) --v $((size - 1)) \
    --max-error 1e9 --format ply --output "$ply" "$tif" >>"$work/fixed_times.txt"
done
fixed_kib=$(median_of "$work/fixed_times.txt" 2)
printf '== %dx%d, terrafold with nothing to keep: %.2f s, peak RSS %d MiB (medians of %d)\n' "$size" "$size" \
  "$(median_of "$work/fixed_times.txt" 1)" $((fixed_kib / 1024)) "$rounds"
for e in 0.1 1; do
  : >"$work/ref_times.txt"; : >"$work/ref_lines.txt"; : >"$work/ours_times.txt"
  for ((round = 1; round <= rounds; round++)); do
    measure_to "$work/ref_out.txt" "$build/bench/greedy_reference" "$raw" "$size" "$size" "$e" \
      >>"$work/ref_times.txt"
    cat "$work/ref_out.txt" >>"$work/ref_lines.txt"
    rm -f "$ply"
    measure "$build/terrafold-cli" --quiet --hmin 0 --hmax 100 --u $((size - 1)) --v $((size - 1)) \
      --max-error "$e" --format ply --output "$ply" "$tif" >>"$work/ours_times.txt"
  done

  # "points P triangles T seconds S", the same P and T every round
  read -r _ ref_points _ ref_tris _ < "$work/ref_out.txt"
  ref_tri_s=$(median_of "$work/ref_lines.txt" 6)
  ref_s=$(median_of "$work/ref_times.txt" 1)
  ref_kib=$(median_of "$work/ref_times.txt" 2)
  echo "== ${size}x${size}, E $e: $rounds rounds, medians"
  printf '  reference   points %9d  triangles %9d  %8.2f s  peak RSS %5d MiB  (triangulation %.2f s)\n' \
    "$ref_points" "$ref_tris" "$ref_s" $((ref_kib / 1024)) "$ref_tri_s"
  our_points=$(ply_count "$ply" vertex)
  our_tris=$(ply_count "$ply" face)
  our_s=$(median_of "$work/ours_times.txt" 1)
  our_kib=$(median_of "$work/ours_times.txt" 2)
  printf '  terrafold   points %9d  triangles %9d  %8.2f s  peak RSS %5d MiB\n' \
    "$our_points" "$our_tris" "$our_s" $((our_kib / 1024))
  awk -v t="$our_tris" -v rt="$ref_tris" -v s="$our_s" -v rs="$ref_s" -v m="$our_kib" -v rm="$ref_kib" \
    'function ratio(a, b, digits) { return b > 0 ? sprintf("%." digits "fx", a / b) : "n/a" }
    BEGIN {printf "  terrafold / reference: triangles %s  time %s  memory %s\n",
         ratio(t, rt, 3), ratio(s, rs, 2), ratio(m, rm, 2)}'
done
rm -f "$ply" "$work/ref_out.txt"
