#!/usr/bin/env bash
# Installs what is missing and builds Release into build/ (programs: build/terrafold, build/terrafold-cli).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
preset=${TERRAFOLD_PRESET:-release}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
