# Sourced by the window's drive scripts: a work folder ($work), an Xvfb display with a window
# manager ($DISPLAY), both gone when the script exits; programs started later add their process
# ids to pids to be stopped then too. start_window BUILD_DIR starts the program and sets $app and
# $window.
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

start_window() {
  "$1/terrafold" >"$work/app.log" 2>&1 &
  app=$!
  pids+=("$app")
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "Terrafold by" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "FAIL: the window did not appear"; exit 1; }
  sleep 0.5
}
