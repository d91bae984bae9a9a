#!/usr/bin/env bash
# Drives the real window under Xvfb and a window manager as a user would: opens a 16-bit GeoTIFF,
# draws a region on its preview with the mouse, chooses "Generate as…" from the window's menu by
# the keyboard's menu key, asks for
# a printable STL with a 5-unit base, and checks that the file is byte for byte what terrafold-cli
# writes for the same choices (cmp), with nothing left beside it. Screenshots of the window and of
# the dialog go to SHOT_DIR when it is set.
# Usage: scripts/window_generate_as_check.sh [BUILD_DIR]   (default build/, built by scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install-deps.sh xvfb xdotool openbox x11-utils gdal-bin imagemagick >/dev/null
[ -x "$build/terrafold" ] || scripts/build.sh >/dev/null

# shellcheck source=scripts/xvfb_session.sh
source scripts/xvfb_session.sh

# A 128 x 96 16-bit GeoTIFF of two hills, made from an ASCII grid.
python3 - "$work/hills.asc" <<'PY'
import math, sys
w, h = 128, 96
rows = []
for y in range(h):
    rows.append(" ".join(str(int(900 * math.exp(-((x - 40) ** 2 + (y - 30) ** 2) / 500.0)
                                + 600 * math.exp(-((x - 90) ** 2 + (y - 60) ** 2) / 300.0) + 100))
                         for x in range(w)))
with open(sys.argv[1], "w") as f:
    f.write(f"ncols {w}\nnrows {h}\nxllcorner 0\nyllcorner 0\ncellsize 1\n" + "\n".join(rows) + "\n")
PY
gdal_translate -q -ot Int16 "$work/hills.asc" "$work/hills.tif"

# Fresh remembered choices: the dialog starts from its defaults, which are the command line's.
export XDG_CONFIG_HOME=$work/config
start_window "$build"

failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
shot() { # name window
  if [ -n "${SHOT_DIR:-}" ]; then import -window "$2" "$SHOT_DIR/$1.png"; fi
}
wait_for_window() { # title: the id of a visible window with that title, or nothing
  for _ in $(seq 50); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$found" ] && { echo "$found"; return; }
    sleep 0.1
  done
}

xdotool mousemove --window "$window" 327 208 click 1 # Open
[ -n "$(wait_for_window "Open file")" ] || { echo "FAIL: the open dialog did not appear"; exit 1; }
sleep 0.5
xdotool type --delay 30 "$work/hills.tif"
sleep 1
xdotool key Return
for _ in $(seq 50); do
  [ -z "$(xdotool search --onlyvisible --name "Open file" 2>/dev/null)" ] && break
  sleep 0.1
done
sleep 2

# The raster (128 x 96) shows at twice its size in the 256 x 256 preview at (8, 8), 32 pixels
# from its top: from (18, 50) to (118, 150) in the window is pixels (5, 5) to (55, 55).
xdotool mousemove --window "$window" 18 50 mousedown 1
xdotool mousemove --window "$window" 60 100
xdotool mousemove --window "$window" 118 150 mouseup 1
sleep 0.5
shot window-region "$window"

# Slowly, key by key: a loaded machine drops keys typed in a burst.
keys() { for key in "$@"; do xdotool key "$key"; sleep 0.3; done; }
# The keyboard's menu key opens the window's menu; G picks "Generate as…".
xdotool windowactivate --sync "$window" 2>/dev/null || true
keys Menu g
dialog=$(wait_for_window "Generate as")
if [ -z "$dialog" ]; then
  shot screen root
  echo "FAIL: Generate as… did not open"
  exit 1
fi
sleep 0.5
keys ctrl+a
xdotool type --delay 80 "$work/tile.stl"
sleep 0.3
keys alt+s Tab ctrl+a 5
sleep 0.5
shot generate-as "$dialog"
xdotool key Return
for _ in $(seq 100); do
  [ -f "$work/tile.stl" ] && break
  sleep 0.1
done
sleep 0.5
shot window-finished "$window"
if [ -n "${SHOT_DIR:-}" ]; then
  # The menu after the run, opened with the right mouse button.
  xdotool mousemove --window "$window" 200 285 click 3
  sleep 0.8
  shot menu root
  keys Escape
fi

"$build/terrafold-cli" --quiet --solid 5 --region 5,5,50,50 --output "$work/cli.stl" "$work/hills.tif"
if [ ! -f "$work/tile.stl" ]; then
  fail "Generate as… wrote no tile.stl"
elif cmp "$work/tile.stl" "$work/cli.stl"; then
  echo "ok: the window's STL is the command line's, byte for byte"
else
  fail "the window's STL differs from terrafold-cli's"
fi
leftover=$(find "$work" -maxdepth 1 -name '.*partial' | wc -l)
[ "$leftover" -eq 0 ] && echo "ok: nothing left beside the mesh" || fail "a partial file was left behind"

if ((failures > 0)); then
  echo "window Generate as check failed ($failures)" >&2
  exit 1
fi
echo "window Generate as check: all checks hold"
