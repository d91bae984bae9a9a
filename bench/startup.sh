#!/usr/bin/env bash
# Start-up bench: what terrafold-cli costs before any work, and what a raster costs on top. Prints
# the median wall time of `--help`, and the median time and peak memory of a run on a 24-bit BMP
# and on the same picture as a GeoTIFF (read through GDAL, which the command line loads only then).
#
# usage: bench/startup.sh [--size N] [--rounds R] [--dir FOLDER] [--against PROGRAM]...
#
# --against PROGRAM (repeatable) measures another terrafold-cli as well, rounds alternating, for example one
# built from an older commit: `cmake -S . -B /tmp/old -DCMAKE_BUILD_TYPE=Release` at that commit.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lib.sh
size=4096
rounds=5
against=()
args=()
while (($#)); do
  case $1 in
    --against) against+=("$2"); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
parse_options "" ${args[@]+"${args[@]}"}

command -v gdal_translate >/dev/null || { echo "gdal_translate missing: run scripts/install-deps.sh" >&2; exit 1; }
cmake --preset bench >/dev/null
cmake --build "$build" -j "$(nproc)" --target terrafold-cli make_bmp >/dev/null
mkdir -p "$work"

bmp=$(bench_bmp rgb24)
# The BMP's three 8-bit bands, read as its colour values: the same mesh through GDAL.
tif="$work/terrain_${size}_rgb24.tif"
[ -f "$tif" ] || { gdal_translate -q -of GTiff "$bmp" "$tif.part.tif" && mv "$tif.part.tif" "$tif"; }

# milliseconds COMMAND...: the wall milliseconds of one run, its output dropped, read from bash's
# own clock: /usr/bin/time counts in hundredths and a `date` would add its own start-up.
milliseconds() {
  local start=$EPOCHREALTIME end
  "$@" >/dev/null
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.2f\n", (b - a) * 1000}'
}

programs=("$build/terrafold-cli" ${against[@]+"${against[@]}"})
out="$work/startup.obj"
for ((i = 0; i < ${#programs[@]}; i++)); do
  : >"$work/help$i.txt"; : >"$work/bmp$i.txt"; : >"$work/tif$i.txt"
  "${programs[i]}" --help >/dev/null # the first run pulls its libraries into the page cache
done
# A program that does nothing: the floor that starting any process costs on this machine now.
: >"$work/true.txt"
for ((round = 1; round <= rounds; round++)); do
  for ((n = 0; n < 5; n++)); do
    milliseconds /bin/true >>"$work/true.txt"
  done
  for ((i = 0; i < ${#programs[@]}; i++)); do
    for ((n = 0; n < 5; n++)); do
      milliseconds "${programs[i]}" --help >>"$work/help$i.txt"
    done
    rm -f "$out"; measure "${programs[i]}" --quiet --output "$out" "$bmp" >>"$work/bmp$i.txt"
    rm -f "$out"; measure "${programs[i]}" --quiet --output "$out" "$tif" >>"$work/tif$i.txt"
  done
done
rm -f "$out"

echo "== start-up and a ${size}x${size} run, $rounds rounds ($((rounds * 5)) runs of --help), medians"
printf '  /bin/true                   %8.1f ms   (starting a process at all)\n' "$(median <"$work/true.txt")"
for ((i = 0; i < ${#programs[@]}; i++)); do
  echo "  ${programs[i]}"
  printf '    --help                    %8.1f ms\n' "$(median <"$work/help$i.txt")"
  printf '    BMP (24-bit)              %8.2f s   peak RSS %6.1f MiB\n' "$(median_of "$work/bmp$i.txt" 1)" \
    "$(median_of "$work/bmp$i.txt" 2 | awk '{print $1 / 1024}')"
  printf '    GeoTIFF (8-bit RGB)       %8.2f s   peak RSS %6.1f MiB\n' "$(median_of "$work/tif$i.txt" 1)" \
    "$(median_of "$work/tif$i.txt" 2 | awk '{print $1 / 1024}')"
done
