#!/usr/bin/env bash
# End-to-end bench: terrafold-cli against a straightforward snprintf pipeline and against writing
# the same number of bytes from memory, on a synthetic 24-bit BMP and an RLE8 BMP, rounds
# alternating. Prints medians, ratios and the command line's peak memory.
#
# usage: bench/end_to_end.sh [--size N] [--rounds R] [--dir FOLDER] [--no-baseline] [--drop-caches]
#
# --drop-caches (root only) empties the page cache before each timed run and reads the image back
# in: how fast a run can copy into the cache depends on what the runs before it left there.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lib.sh
size=4096
rounds=3
baseline=1
drop=0
parse_options "--no-baseline:baseline=0 --drop-caches:drop=1" "$@"

cmake --preset bench >/dev/null
cmake --build "$build" -j "$(nproc)" --target terrafold-cli make_bmp baseline_snprintf write_bytes >/dev/null
mkdir -p "$work"

# lib.sh's measure, with --drop-caches from a page cache holding only the image
measure() {
  if ((drop)); then
    drop_page_cache
    cat "$image" >/dev/null
  fi
  measure_to /dev/null "$@"
}

for kind in rgb24 rle8; do
  image=$(bench_bmp "$kind")
  out="$work/out.obj"
  rm -f "$out"
  "$build/terrafold-cli" --quiet --output "$out" "$image"
  bytes=$(stat -c %s "$out")
  if ((baseline)); then
    rm -f "$work/base.obj"
    "$build/bench/baseline_snprintf" "$image" "$work/base.obj"
    cmp -s "$out" "$work/base.obj" || { echo "baseline output differs from terrafold-cli's" >&2; exit 1; }
    rm -f "$work/base.obj"
  fi
  : >"$work/cli.txt"; : >"$work/base.txt"; : >"$work/write.txt"
  for ((round = 1; round <= rounds; round++)); do
    rm -f "$out"; measure "$build/terrafold-cli" --quiet --output "$out" "$image" >>"$work/cli.txt"
    if ((baseline)); then
      rm -f "$out"; measure "$build/bench/baseline_snprintf" "$image" "$out" >>"$work/base.txt"
    fi
    rm -f "$out"; measure "$build/bench/write_bytes" "$bytes" "$out" >>"$work/write.txt"
  done
  rm -f "$out"
  cli=$(median_of "$work/cli.txt" 1)
  rss=$(median_of "$work/cli.txt" 2)
  write=$(median_of "$work/write.txt" 1)
  echo "== ${size}x${size} $kind: output $((bytes / 1000000)) MB, $rounds rounds, medians"
  printf '  terrafold-cli        %8.2f s   peak RSS %d MiB\n' "$cli" $((rss / 1024))
  printf '  write same bytes     %8.2f s   (64 KiB writes from memory)\n' "$write"
  if ((baseline)); then
    base=$(median_of "$work/base.txt" 1)
    printf '  snprintf baseline    %8.2f s\n' "$base"
    awk -v a="$cli" -v b="$base" 'BEGIN {printf "  baseline / cli       %8.2fx\n", b / a}'
  fi
  awk -v a="$cli" -v b="$write" 'BEGIN {printf "  cli / write          %8.2fx\n", a / b}'
  pairwise=$(round_ratios "$work/cli.txt" "$work/write.txt")
  printf '  cli / write, rounds  %8.2fx   (median of the ratios of each round)\n' "$pairwise"
done
