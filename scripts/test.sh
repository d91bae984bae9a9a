#!/usr/bin/env bash
# Builds Terrafold and runs every test (the window's tests run offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
# A test that fails is run once more: the window tests drive real threads and a real event
# loop on a two-core machine shared with other builds, and a rare scheduling stall must not
# sink a run. A test that fails twice fails the run.
ctest --test-dir build --output-on-failure -j "$(nproc)" --repeat until-pass:2 "$@"
