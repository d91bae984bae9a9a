#!/usr/bin/env bash
# The 3D view on full-grid mesh files from disk: time to the first drawn frame (the window's OpenGL
# under Xvfb, Mesa's software renderer) and peak memory, against reading the same file with cat in
# the same round; and terrafold-cli --render against the same run without it.
#
# usage: bench/view_open.sh [--size N] [--rounds R] [--dir FOLDER] [--huge]
#
# --size is the side of the grid (default 2048); --huge adds a 16384² grid as GLB (about 9.7 GB on
# disk, kept in FOLDER), which takes a few minutes to make once.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lib.sh
size=2048
rounds=3
huge=0
parse_options "--huge:huge=1" "$@"

command -v xvfb-run >/dev/null || { echo "xvfb-run missing: scripts/install-deps.sh xvfb" >&2; exit 1; }
cmake --preset bench >/dev/null
cmake --build "$build" -j "$(nproc)" --target terrafold-cli make_bmp mesh_view_frame >/dev/null
mkdir -p "$work"

# grid_file SIDE FORMAT: the full grid of a SIDE² terrain as FORMAT, made once.
grid_file() {
  local side=$1 format=$2 image mesh
  image=$(size=$side bench_bmp rgb24)
  mesh="$work/grid_${side}.$format"
  if [ ! -f "$mesh" ]; then
    "$build/terrafold-cli" --quiet --output "$mesh.part.$format" "$image" && mv "$mesh.part.$format" "$mesh"
  fi
  echo "$mesh"
}

# first_frame FILE: one line "seconds peak_kib text" from the view.
first_frame() {
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/mesh_view_frame" "$1" --size 1024x768 |
    sed -E 's/^first frame ([0-9.]+) s, peak memory ([0-9.]+) MiB, (.*)$/\1 \2 \3/'
}

view_bench() { # FILE
  local file=$1 name
  name=$(basename "$file")
  : >"$work/view.txt"; : >"$work/cat.txt"
  for ((round = 1; round <= rounds; round++)); do
    measure cat "$file" >>"$work/cat.txt"
    first_frame "$file" >>"$work/view.txt"
  done
  echo "$name ($(numfmt --to=iec "$(stat -c %s "$file")")): $(tail -1 "$work/view.txt" | cut -d' ' -f3-)"
  echo "  first frame $(median_of "$work/view.txt" 1) s, peak $(median_of "$work/view.txt" 2) MiB;" \
    "cat of the file $(median_of "$work/cat.txt" 1) s; ratio view / cat $(round_ratios "$work/view.txt" "$work/cat.txt")"
}

for format in glb stl obj; do
  view_bench "$(grid_file "$size" "$format")"
done
if ((huge)); then
  view_bench "$(grid_file 16384 glb)"
fi

# --render against the run that made the mesh.
image=$(bench_bmp rgb24)
: >"$work/plain.txt"; : >"$work/render.txt"
for ((round = 1; round <= rounds; round++)); do
  measure "$build/terrafold-cli" --quiet --format stl --output "$work/run.stl" "$image" >>"$work/plain.txt"
  measure "$build/terrafold-cli" --quiet --format stl --output "$work/run.stl" --render "$work/run.png" "$image" \
    >>"$work/render.txt"
done
rm -f "$work/run.stl" "$work/run.png"
echo "terrafold-cli ${size}² STL: $(median_of "$work/plain.txt" 1) s, with --render $(median_of "$work/render.txt" 1) s" \
  "(peak $(median_of "$work/render.txt" 2) KiB); ratio $(round_ratios "$work/render.txt" "$work/plain.txt")"
