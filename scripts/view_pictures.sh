#!/usr/bin/env bash
# Draws the README's pictures of the 3D view (OpenGL under Xvfb, as the window draws them) and one
# picture of terrafold-cli --render (software, no display):
#   docs/view_globe_pole.png   a welded globe seen from above its north pole
#   docs/view_globe_seam.png   the same from the equator, across the seam where longitude 360 meets 0
#   docs/view_tile_below.png   a printable tile (--solid) from below: its walls and flat base
#   docs/view_dem_edges.png    matplotlib's DEM simplified within 2 of its 60 height units, edges on
#   docs/render_dem.png        terrafold-cli --render of the DEM's full grid with its normals
# TERRAFOLD_BUILD_DIR picks a configured build folder (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TERRAFOLD_BUILD_DIR:-build}
scripts/install-deps.sh xvfb libgl1-mesa-dri >/dev/null
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset release >/dev/null
  build=build
fi
cmake --build "$build" --target terrafold-cli mesh_view_frame -j "$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p docs

# A 720 x 360 world of a few round continents, and matplotlib's sample DEM as a GeoTIFF.
python3 - "$work/world.bmp" <<'PY'
import math, struct, sys
w, h = 720, 360
hills = [(150, 140, 30), (420, 200, 40), (560, 110, 25), (300, 250, 30), (700, 180, 28), (250, 120, 20)]
row = (w * 3 + 3) // 4 * 4
pixels = bytearray()
for y in range(h):
    line = bytearray()
    for x in range(w):
        # Wrapped across longitude 0 / 360, and flat at the poles.
        v = sum(math.exp(-(min(abs(x - a), w - abs(x - a)) ** 2 + (y - b) ** 2) / (r * r)) for a, b, r in hills)
        v *= math.sin(math.pi * y / (h - 1))
        g = max(0, min(255, int(220 * v)))
        line += bytes((g, g, g))
    pixels += line + bytes(row - len(line))
header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(header + info + pixels)
PY
/usr/bin/python3 tests/tools/npz_to_geotiff.py \
  /usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz "$work/dem.tif" "$work/dem.raw" >/dev/null

cli="$build/terrafold-cli"
"$cli" --quiet --surface sphere --u 360 --v 180 --radius 100 --hmin 0 --hmax 8 --weld --normals \
  --output "$work/globe.glb" "$work/world.bmp"
"$cli" --quiet --hmin 0 --hmax 60 --u 359 --v 179 --solid 10 --output "$work/tile.stl" "$work/world.bmp"
"$cli" --quiet --hmin 0 --hmax 60 --u 402 --v 343 --max-error 2 --output "$work/dem.ply" "$work/dem.tif"

frame() { # mesh output [options]
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/mesh_view_frame" "$@" --size 800x600 >/dev/null
}
frame "$work/globe.glb" docs/view_globe_pole.png --turn 0,90
frame "$work/globe.glb" docs/view_globe_seam.png --turn 90,15
frame "$work/tile.stl" docs/view_tile_below.png --turn 35,-75
frame "$work/dem.ply" docs/view_dem_edges.png --edges
"$cli" --quiet --hmin 0 --hmax 60 --u 402 --v 343 --normals --output "$work/dem.glb" \
  --render docs/render_dem.png --render-size 800x600 "$work/dem.tif"
echo "Wrote docs/view_globe_pole.png, view_globe_seam.png, view_tile_below.png, view_dem_edges.png, render_dem.png"
