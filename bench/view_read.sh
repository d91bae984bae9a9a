#!/usr/bin/env bash
# View reader bench: terrafold-cli writes the full grid of a SIZE x SIZE image (2048 and 4096; also
# 16384 with --huge, as binary PLY, when the disk has room for it) in each format, then
# tools/view_read reads each as the view does, with its budget of a million triangles. The baseline
# is reading the same file with cat, in the same round, from the page cache as the reader does.
# Prints medians over the rounds: seconds, the ratio to cat, the triangles kept of the file's, and
# the peak resident memory: all of it, and without the pages of the mapped file.
#
# usage: bench/view_read.sh [--size N] [--rounds R] [--dir FOLDER] [--huge]
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lib.sh
rounds=3
size=
huge=0
parse_options "--huge:huge=1" "$@"
sizes=(2048 4096)
[ -n "$size" ] && sizes=("$size")

cmake --preset bench >/dev/null
cmake --build "$build" -j2 --target terrafold-cli make_bmp view_read >/dev/null
mkdir -p "$work"

# bench_file SIZE FORMAT: the full grid of the SIZE image in FORMAT under $work, made once.
bench_file() {
  local out="$work/grid_$1.$2"
  if [ ! -f "$out" ]; then
    size=$1
    local image
    image=$(bench_bmp rgb24)
    "$build/terrafold-cli" --quiet --format "$2" --output "$out.part.$2" "$image"
    mv "$out.part.$2" "$out"
  fi
  echo "$out"
}

cases=()
for s in "${sizes[@]}"; do
  for format in obj stl ply glb; do
    cases+=("$s $format")
  done
done
if ((huge)); then
  # 16384^2: 268 M vertices, 537 M triangles; a binary PLY of about 10 GiB (a GLB cannot hold it).
  free_kb=$(df -k --output=avail "$work" | tail -1)
  if ((free_kb > 16 * 1024 * 1024)); then
    cases+=("16384 ply")
  else
    echo "--huge: fewer than 16 GiB free under $work; 16384 skipped" >&2
  fi
fi

printf '%d rounds, medians; ratio = view_read / cat of the same file\n' "$rounds"
printf '%-6s %-4s %9s %8s %7s %7s %12s %12s %9s %9s\n' size format MiB view-s cat-s ratio kept file RSS-MiB anon-MiB
for entry in "${cases[@]}"; do
  read -r s format <<<"$entry"
  file=$(bench_file "$s" "$format")
  : >"$work/view.txt"; : >"$work/cat.txt"; : >"$work/out.txt"
  cat "$file" >/dev/null # into the page cache
  for ((round = 1; round <= rounds; round++)); do
    measure cat "$file" >>"$work/cat.txt"
    measure_to "$work/line.txt" "$build/tools/view_read" "$file" >>"$work/view.txt" 2>/dev/null
    cat "$work/line.txt" >>"$work/out.txt"
  done
  view=$(median_of "$work/view.txt" 1)
  base=$(median_of "$work/cat.txt" 1)
  ratio=$(round_ratios "$work/view.txt" "$work/cat.txt")
  read -r _ kept total _ _ rss anon <"$work/line.txt"
  rss=$(median_of "$work/out.txt" 6)
  anon=$(median_of "$work/out.txt" 7)
  awk -v s="$s" -v f="$format" -v b="$(stat -c %s "$file")" -v v="$view" -v c="$base" -v r="$ratio" \
    -v k="$kept" -v t="$total" -v m="$rss" -v a="$anon" \
    'BEGIN {printf "%-6s %-4s %9.0f %8.2f %7.2f %6.1fx %12d %12d %9.0f %9.0f\n", s, f, b / 1048576, v, c, r, k, t, m, a}'
done
