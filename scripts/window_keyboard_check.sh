#!/usr/bin/env bash
# Drives the real window under Xvfb and a window manager with the keyboard and mouse, as a user
# would: a file name typed into the open dialog and confirmed with Enter, then numbers typed into
# the spin boxes and left with Tab. Checks that nothing of the dialog stays on screen and that each
# box, once left, shows the number "Generate" uses (read back through the clipboard).
# Usage: scripts/window_keyboard_check.sh [BUILD_DIR]   (default build/, built by scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install-deps.sh xvfb xdotool openbox xclip x11-utils >/dev/null
[ -x "$build/terrafold" ] || scripts/build.sh >/dev/null

# shellcheck source=scripts/xvfb_session.sh
source scripts/xvfb_session.sh

# A small BMP to choose: 3 x 2 pixels, 24 bits.
printf 'BM\x4e\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x03\x00\x00\x00\x02\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x18\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$work/hill.bmp"
printf '\x00\x00\x00\x40\x40\x40\x80\x80\x80\x00\x00\x00\xc0\xc0\xc0\xff\xff\xff\x10\x20\x30\x00\x00\x00' >>"$work/hill.bmp"

start_window "$build"

failures=0
check() { # name expected actual
  if [ "$2" == "$3" ]; then
    echo "ok: $1"
  else
    echo "FAIL: $1: expected '$2', got '$3'"
    failures=$((failures + 1))
  fi
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
# Visible top-level windows of the program (the main window and whatever else it shows).
shown_windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l; }

click 327 208 # Open
sleep 1.5
xdotool type --delay 60 "$work/hi"
sleep 1 # the completion list opens
xdotool type --delay 60 "ll.bmp"
sleep 0.3
xdotool key Return
sleep 1.5
check "only the window is left on screen after the dialog" 1 "$(shown_windows)"

# U, V and Hmin: type below the minimum, leave with Tab.
click 420 52
for number in -5 -3 -123456789012; do
  xdotool key ctrl+a
  xdotool type -- "$number"
  xdotool key Tab
done
sleep 0.3
read_box() { # x y: the text the box shows
  click "$1" "$2"
  xdotool key ctrl+a ctrl+c
  sleep 0.2
  xclip -o -selection clipboard 2>/dev/null || true
}
check "U shows the number used" 0 "$(read_box 420 52)"
check "V shows the number used" 0 "$(read_box 420 80)"
check "Hmin shows the number used" -99999999 "$(read_box 420 108)"

if ((failures > 0)); then
  echo "window keyboard check failed ($failures of 4 checks)" >&2
  exit 1
fi
echo "window keyboard check: all 4 checks hold"
