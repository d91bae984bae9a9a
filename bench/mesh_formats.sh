#!/usr/bin/env bash
# Mesh formats bench: terrafold-cli writing each format (and normals, texture coordinates, welded
# and closed shapes) against writing the same number of bytes from memory, rounds alternating.
# Prints medians, the ratio, bytes per pixel and the command line's peak memory.
#
# usage: bench/mesh_formats.sh [--size N] [--rounds R] [--dir FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lib.sh
size=4096
rounds=3
parse_options "" "$@"

cmake --preset bench >/dev/null
cmake --build "$build" -j "$(nproc)" --target terrafold-cli make_bmp write_bytes >/dev/null
mkdir -p "$work"
image=$(bench_bmp rgb24)

cases=(
  "obj|"
  "stl|"
  "ply|"
  "glb|"
  "obj|--normals --uv"
  "ply|--normals --uv"
  "glb|--normals --uv"
  "stl|--solid 5"
  "glb|--solid 5 --normals"
  "glb|--surface sphere --u 360 --v 180 --weld --solid 5 --normals --uv"
)

printf '%dx%d image, %d rounds, medians; ratio = cli / writing the same bytes from memory\n' "$size" "$size" "$rounds"
printf '%-4s %-58s %9s %9s %7s %8s %9s\n' format options cli-s write-s ratio B/pixel RSS-MiB
for entry in "${cases[@]}"; do
  format=${entry%%|*}
  read -r -a options <<<"${entry#*|}"
  out="$work/out.$format"
  rm -f "$out"
  "$build/terrafold-cli" --quiet --format "$format" "${options[@]}" --output "$out" "$image"
  bytes=$(stat -c %s "$out")
  : >"$work/cli.txt"; : >"$work/write.txt"
  for ((round = 1; round <= rounds; round++)); do
    rm -f "$out"; measure "$build/terrafold-cli" --quiet --format "$format" "${options[@]}" --output "$out" "$image" >>"$work/cli.txt"
    rm -f "$out"; measure "$build/bench/write_bytes" "$bytes" "$out" >>"$work/write.txt"
  done
  rm -f "$out"
  cli=$(median_of "$work/cli.txt" 1)
  rss=$(median_of "$work/cli.txt" 2)
  write=$(median_of "$work/write.txt" 1)
  awk -v f="$format" -v o="${options[*]:-}" -v c="$cli" -v w="$write" -v b="$bytes" -v p=$((size * size)) -v r="$rss" \
    'BEGIN {printf "%-4s %-58s %9.2f %9.2f %6.2fx %8.1f %9d\n", f, o, c, w, c / w, b / p, r / 1024}'
done
