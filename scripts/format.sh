#!/usr/bin/env bash
# Formats every tracked C++ file (*.cpp, *.h) in place with clang-format and .clang-format.
# With --check nothing is changed: the files whose formatting differs are listed and the
# script exits with 1.
# Usage: scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case "${1:-}" in
  "") ;;
  --check) check=true ;;
  *)
    echo "Usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac

# Debian bookworm's clang-format (version 14); another version may lay out some lines differently.
scripts/install-deps.sh clang-format
version=$(clang-format --version | sed -n 's/.*version \([0-9][0-9]*\)\..*/\1/p')
if [ "$version" != "14" ]; then
  echo "Warning: clang-format ${version:-of unknown version} is not version 14; results may differ." >&2
fi

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if ((${#files[@]} == 0)); then
  exit 0
fi

if ! $check; then
  clang-format -i --style=file -- "${files[@]}"
  exit 0
fi

differing=0
for file in "${files[@]}"; do
  if ! clang-format --dry-run --Werror --style=file -- "$file" >/dev/null 2>&1; then
    echo "$file"
    differing=$((differing + 1))
  fi
done
if ((differing > 0)); then
  echo "$differing file(s) need formatting: run scripts/format.sh" >&2
  exit 1
fi
