#!/usr/bin/env bash
# Builds Terrafold and starts it: the window when it is built and a display is there, else the
# command line's help.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
if [ -x build/terrafold ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; }; then
  exec build/terrafold "$@"
fi
exec build/terrafold-cli --help
