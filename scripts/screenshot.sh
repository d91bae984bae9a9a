#!/usr/bin/env bash
# Builds the window and draws it, after a finished run on a sample height map, into docs/window.png,
# and the "Generate as…" dialog into docs/generate_as.png (offscreen, no display needed). TERRAFOLD_BUILD_DIR picks a configured build folder (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TERRAFOLD_BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  scripts/install-deps.sh
  cmake --preset release >/dev/null
  build=build
fi
cmake --build "$build" --target window_screenshot generate_as_screenshot -j "$(nproc)"
mkdir -p docs
QT_QPA_PLATFORM=offscreen "$build/tools/window_screenshot" docs/window.png
QT_QPA_PLATFORM=offscreen "$build/tools/generate_as_screenshot" docs/generate_as.png
echo "Wrote docs/window.png and docs/generate_as.png"
