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

size=4096
rounds=3
work=${TMPDIR:-/tmp}/terrafold-bench
baseline=1
drop=0
while (($#)); do
  case $1 in
    --size) size=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --dir) work=$2; shift 2 ;;
    --no-baseline) baseline=0; shift ;;
    --drop-caches) drop=1; shift ;;
    *) echo "usage: $0 [--size N] [--rounds R] [--dir FOLDER] [--no-baseline] [--drop-caches]" >&2; exit 2 ;;
  esac
done

build=build-bench
cmake --preset bench >/dev/null
cmake --build "$build" -j "$(nproc)" --target terrafold-cli make_bmp baseline_snprintf write_bytes >/dev/null
mkdir -p "$work"

# wall seconds and peak resident kilobytes of one command, on one line
measure() {
  if ((drop)); then
    sync
    echo 3 >/proc/sys/vm/drop_caches
    cat "$image" >/dev/null
  fi
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null
  cat "$work/time.txt"
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

for kind in rgb24 rle8; do
  image="$work/terrain_${size}_${kind}.bmp"
  [ -f "$image" ] || "$build/bench/make_bmp" "$size" "$kind" "$image"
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
  cli=$(cut -d' ' -f1 "$work/cli.txt" | median)
  rss=$(cut -d' ' -f2 "$work/cli.txt" | median)
  write=$(cut -d' ' -f1 "$work/write.txt" | median)
  echo "== ${size}x${size} $kind: output $((bytes / 1000000)) MB, $rounds rounds, medians"
  printf '  terrafold-cli        %8.2f s   peak RSS %d MiB\n' "$cli" $((rss / 1024))
  printf '  write same bytes     %8.2f s   (64 KiB writes from memory)\n' "$write"
  if ((baseline)); then
    base=$(cut -d' ' -f1 "$work/base.txt" | median)
    printf '  snprintf baseline    %8.2f s\n' "$base"
    awk -v a="$cli" -v b="$base" 'BEGIN {printf "  baseline / cli       %8.2fx\n", b / a}'
  fi
  awk -v a="$cli" -v b="$write" 'BEGIN {printf "  cli / write          %8.2fx\n", a / b}'
  # the same ratio taken round by round: a machine whose speed drifts moves both runs of a round
  pairwise=$(paste -d' ' "$work/cli.txt" "$work/write.txt" | awk '{print $1 / $3}' | median)
  printf '  cli / write, rounds  %8.2fx   (median of the ratios of each round)\n' "$pairwise"
done
