#!/usr/bin/env bash
# Builds the window and draws it, after a finished run on a sample height map, into docs/window.png
# (offscreen, no display needed). TERRAFOLD_BUILD_DIR picks a configured build folder (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TERRAFOLD_BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  scripts/install-deps.sh
  cmake --preset release >/dev/null
  build=build
fi
cmake --build "$build" --target window_screenshot -j "$(nproc)"
mkdir -p docs
QT_QPA_PLATFORM=offscreen "$build/tools/window_screenshot" docs/window.png
echo "Wrote docs/window.png"
