#!/usr/bin/env bash
# Drives the real window under Xvfb (OpenGL through Mesa's software renderer) as a user would:
# opens a BMP, presses "Generate", opens the 3D view from the window's menu with the keyboard's
# menu key, and checks that the view draws the mesh, that a mouse drag turns it (the screenshots
# before and after differ), that the view closes with Escape, and that closing the window then
# ends the program cleanly. Screenshots go to SHOT_DIR when it is set.
# Usage: scripts/window_view_check.sh [BUILD_DIR]   (default build/, built by scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install-deps.sh xvfb xdotool openbox x11-utils imagemagick libgl1-mesa-dri >/dev/null
[ -x "$build/terrafold" ] || scripts/build.sh >/dev/null

# shellcheck source=scripts/xvfb_session.sh
source scripts/xvfb_session.sh

# A 64 x 48 BMP of a round hill, 24 bits.
python3 - "$work/hill.bmp" <<'PY'
import math, struct, sys
w, h = 64, 48
row = (w * 3 + 3) // 4 * 4
pixels = bytearray()
for y in range(h):
    line = bytearray()
    for x in range(w):
        v = int(200 * math.exp(-((x - 32) ** 2 + (y - 24) ** 2) / 150.0)) + 20
        line += bytes((v, v, v))
    pixels += line + bytes(row - len(line))
header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(header + info + pixels)
PY

start_window "$build"

failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
ok() { echo "ok: $1"; }
keys() { for key in "$@"; do xdotool key "$key"; sleep 0.3; done; }
wait_for_window() { # title: the id of a visible window with that title, or nothing
  for _ in $(seq 100); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$found" ] && { echo "$found"; return; }
    sleep 0.1
  done
}
shot() { # window file
  import -window "$1" "$2"
  if [ -n "${SHOT_DIR:-}" ]; then cp "$2" "$SHOT_DIR/"; fi
}

xdotool mousemove --window "$window" 327 208 click 1 # Open
[ -n "$(wait_for_window "Open file")" ] || { echo "FAIL: the open dialog did not appear"; exit 1; }
sleep 0.5
xdotool type --delay 30 "$work/hill.bmp"
sleep 1
xdotool key Return
sleep 1.5
xdotool mousemove --window "$window" 431 208 click 1 # Generate
for _ in $(seq 100); do
  [ -s "$work/hill.obj" ] && break
  sleep 0.1
done
sleep 1

xdotool windowactivate --sync "$window" 2>/dev/null || true
keys Menu 3
view=$(wait_for_window "hill.obj — 5,922 triangles — 3D view")
if [ -z "$view" ]; then
  import -window root "$work/screen.png"
  [ -n "${SHOT_DIR:-}" ] && cp "$work/screen.png" "$SHOT_DIR/"
  echo "FAIL: the 3D view of hill.obj did not open"
  exit 1
fi
ok "the menu opens the 3D view of the last mesh, titled with its triangles"
sleep 1.5
shot "$view" "$work/view-before.png"
# The mesh is drawn: far more than the background's one colour.
colours=$(convert "$work/view-before.png" -format %k info:)
((colours > 50)) && ok "the view draws the mesh ($colours colours)" || fail "the view shows $colours colours only"

eval "$(xdotool getwindowgeometry --shell "$view")"
xdotool mousemove --window "$view" $((WIDTH / 2)) $((HEIGHT / 2)) mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove --window "$view" $((WIDTH / 2 + step * 25)) $((HEIGHT / 2 + step * 5))
  sleep 0.05
done
xdotool mouseup 1
sleep 1
shot "$view" "$work/view-after.png"
changed=$(compare -metric AE "$work/view-before.png" "$work/view-after.png" null: 2>&1 || true)
changed=${changed%% *}
if [[ "$changed" =~ ^[0-9.e+]+$ ]] && (($(printf '%.0f' "$changed") > 1000)); then
  ok "a mouse drag turns the mesh ($changed pixels changed)"
else
  fail "the view did not change under a mouse drag ($changed)"
fi

keys Escape
sleep 0.5
[ -z "$(xdotool search --onlyvisible --name "3D view" 2>/dev/null)" ] && ok "Escape closes the view" ||
  fail "the view is still on screen after Escape"

xdotool windowactivate --sync "$window" 2>/dev/null || true
keys alt+F4
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then
  fail "the program still runs after its window closed"
else
  status=0
  wait "$app" || status=$?
  ((status == 0)) && ok "closing the window ends the program, with status 0" ||
    fail "the program ended with status $status after its window closed"
fi

if ((failures > 0)); then
  echo "window view check failed ($failures)" >&2
  exit 1
fi
echo "window view check: all checks hold"
