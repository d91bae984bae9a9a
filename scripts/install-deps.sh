#!/usr/bin/env bash
# Installs with apt what building and testing Terrafold need, plus any packages named as
# arguments, and with npm the glTF validator the tests run; quick when everything is present.
# Usage: scripts/install-deps.sh [PACKAGE...]
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  qt6-base-dev libqt6opengl6-dev qt6-qpa-plugins libgl-dev libgl1-mesa-dri fonts-liberation
  imagemagick libtinyobjloader-dev python3
  libassimp-dev admesh nlohmann-json3-dev
  libgdal-dev gdal-bin python3-gdal python3-numpy python-matplotlib-data
  python3-scipy parallel python3-vtk9
  "$@"
)
# Node.js may come from elsewhere than Debian; only a machine without npm gets Debian's.
if ! command -v npm >/dev/null; then
  packages+=(npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}" >&2
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# The versions npm installs are the ones tests/tools/package-lock.json records.
tools="$(cd "$(dirname "$0")/.." && pwd)/tests/tools"
if [ ! -d "$tools/node_modules/gltf-validator" ]; then
  echo "Installing the npm packages of tests/tools" >&2
  npm ci --prefix "$tools" --no-audit --no-fund >&2
fi
