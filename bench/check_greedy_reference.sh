#!/usr/bin/env bash
# Checks bench's greedy_reference with bench/check_greedy_mesh.py, which measures its meshes by
# brute force: random heights (every pixel a different height, so nearly all get inserted, with
# many four points on one circle) and the bench's terrain at 200², each at several E. Then the
# same check on a mesh with one edge flipped and on a tighter E than asked must fail, showing
# that it can. Exits 1 when anything is off.
#
# usage: bench/check_greedy_reference.sh
set -euo pipefail
cd "$(dirname "$0")/.."

python=/usr/bin/python3
work=${TMPDIR:-/tmp}/terrafold-bench/check
build="build-bench"
cmake --preset bench >/dev/null
cmake --build "$build" -j 2 --target greedy_reference >/dev/null
mkdir -p "$work"

# Uniform random heights in 0..100; a fixed seed so that a failure can be run again.
random_heights() {
  "$python" -c "import numpy as np, sys
np.random.default_rng(int(sys.argv[3])).uniform(0, 100, int(sys.argv[1]) * int(sys.argv[2])).astype('<f4').tofile(sys.argv[4])" "$@"
}
random_heights 64 64 1 "$work/random_64x64.f32"
random_heights 50 31 2 "$work/random_50x31.f32"
"$python" bench/prepare_terrain.py --size 200 --out "$work"
terrain="$work/jacksboro_200.f32"

failed=0
#      heights                    W   H   E
cases="$work/random_64x64.f32     64  64  0
       $work/random_64x64.f32     64  64  5
       $work/random_64x64.f32     64  64  40
       $work/random_50x31.f32     50  31  1
       $terrain                   200 200 0.1
       $terrain                   200 200 1
       $terrain                   200 200 5"
while read -r heights w h e; do
  mesh="$work/mesh.obj"
  printf '%-16s %3dx%-3d E %-4s ' "$(basename "$heights" .f32)" "$w" "$h" "$e"
  "$build/bench/greedy_reference" "$heights" "$w" "$h" "$e" --obj "$mesh" >/dev/null
  "$python" bench/check_greedy_mesh.py "$heights" "$w" "$h" "$e" "$mesh" || failed=1
done <<<"$cases"

# The checks must be able to fail: a flipped edge, and a mesh held to half its E.
"$build/bench/greedy_reference" "$terrain" 200 200 1 --obj "$work/mesh.obj" >/dev/null
for extra in "1 --flip-one" "0.5"; do
  printf 'must fail: E %-12s ' "$extra"
  # shellcheck disable=SC2086 # E and the option are meant to split
  if report=$("$python" bench/check_greedy_mesh.py "$terrain" 200 200 $extra "$work/mesh.obj"); then
    echo "$report ... but passed"
    failed=1
  else
    echo "${report%%$'\n'*}"
  fi
done
rm -f "$work/mesh.obj"

if ((failed)); then
  echo "greedy_reference: FAILED" >&2
  exit 1
fi
echo "greedy_reference: all checks passed"
