#!/usr/bin/env bash
# Fuzzes the BMP decoder for SECONDS, a whole run over raster values for half as long and the 3D
# view's mesh file readers for twice as long, then replays every committed regression input of the
# decoder and of the readers once.
# Usage: scripts/fuzz.sh SECONDS   (exit status non-zero on any finding)
# The corpora (build-fuzz/corpus, raster_corpus, view_corpus) outlive a run; findings land in
# build-fuzz/artifacts.
set -euo pipefail

if [ $# -ne 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS" >&2
  exit 2
fi
seconds=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# clang-14 with its runtime libraries (libFuzzer, ASan, UBSan); quick when present.
scripts/install-deps.sh clang-14 libclang-rt-14-dev

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 --target bmp_decoder_fuzz raster_rows_fuzz view_mesh_fuzz
fuzzer=build-fuzz/fuzz/bmp_decoder_fuzz

corpus=build-fuzz/corpus
artifacts=build-fuzz/artifacts
mkdir -p "$corpus" "$artifacts"
# Seeds: the decoder's test pictures, hand-made pictures of the rarer variants and past findings.
# Prefixed names keep them apart from libFuzzer's hash-named files; copying again is harmless.
while IFS= read -r -d '' seed; do
  rel=${seed#./}
  cp -f "$seed" "$corpus/seed_${rel//\//_}"
done < <(find ./tests/data -type f -name '*.bmp' -print0; find ./fuzz/seeds ./fuzz/regressions -type f -print0)

# -timeout: one input taking longer is a finding (wall clock: generous, as a busy machine stalls). -malloc_limit_mb: the inputs are a few kilobytes
# and the harness skips run-length pictures over a million pixels, so nothing justifies one
# allocation of 64 MiB; a larger one is a forged size that got through. One process: the machines
# have two cores shared with builds and tests.
common=(-timeout=30 -rss_limit_mb=2560 -malloc_limit_mb=64 -dict=fuzz/bmp.dict)
status=0
"$fuzzer" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$corpus" || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz.sh: the fuzzer stopped with status $status; the input is in $artifacts" >&2
fi

# The run over raster values, for half as long: its inputs are small and its states few.
mkdir -p build-fuzz/raster_corpus
raster_status=0
build-fuzz/fuzz/raster_rows_fuzz -timeout=30 -rss_limit_mb=2560 -max_len=4096 \
  -max_total_time=$(((seconds + 1) / 2)) -print_final_stats=1 -artifact_prefix="$artifacts/raster_" \
  build-fuzz/raster_corpus || raster_status=$?
if [ "$raster_status" -ne 0 ]; then
  echo "fuzz.sh: raster_rows_fuzz stopped with status $raster_status; the input is in $artifacts" >&2
  status=$raster_status
fi

# The mesh readers, for twice as long: five formats, each with its own header, numbers and
# indices. Seeds: a small file of each kind (OBJ, ASCII and binary STL, ASCII and both binary PLY,
# glTF with its buffer in a data: URI or in a .bin, GLB) and the readers' past findings, whose names
# begin with regression_. The inputs are a few kilobytes: a quarter of a GiB in one allocation is a
# count read from the file that got through unchecked.
view_common=(-timeout=30 -rss_limit_mb=2560 -malloc_limit_mb=256 -dict=fuzz/view.dict)
view_corpus=build-fuzz/view_corpus
mkdir -p "$view_corpus"
cp -f fuzz/view_seeds/* "$view_corpus/"
view_status=0
build-fuzz/fuzz/view_mesh_fuzz "${view_common[@]}" -max_len=4096 -max_total_time=$((seconds * 2)) \
  -print_final_stats=1 -artifact_prefix="$artifacts/view_" "$view_corpus" || view_status=$?
if [ "$view_status" -ne 0 ]; then
  echo "fuzz.sh: view_mesh_fuzz stopped with status $view_status; the input is in $artifacts" >&2
  status=$view_status
fi

# Old findings must stay fixed: each regression input once, in a process of its own, so one
# failure does not hide the others.
replayed=0
failed=0
replay() {
  local input=$1
  shift
  [ -f "$input" ] || return 0
  replayed=$((replayed + 1))
  if ! "$@" "$input" >"$artifacts/replay.log" 2>&1; then
    cat "$artifacts/replay.log" >&2
    echo "fuzz.sh: regression input fails again: $input" >&2
    failed=$((failed + 1))
  fi
}
for input in fuzz/regressions/*; do
  replay "$input" "$fuzzer" "${common[@]}"
done
for input in fuzz/view_seeds/regression_*; do
  replay "$input" build-fuzz/fuzz/view_mesh_fuzz "${view_common[@]}"
done
echo "fuzz.sh: replayed $replayed regression inputs, $failed failed"

if [ "$status" -ne 0 ] || [ "$failed" -ne 0 ]; then
  exit 1
fi
