#!/usr/bin/env bash
# Raster input bench: terrafold-cli on a 24-bit BMP against the same terrain as a tiled float32
# GeoTIFF read through GDAL, rounds alternating. Prints medians, the ratio GeoTIFF / BMP and the
# command line's peak memory; with --huge also the peak memory on a 16384² tiled float32 GeoTIFF,
# against what reading it should take: 64 MiB and one row of tiles twice over in GDAL's cache.
#
# usage: bench/raster_bench.sh [--size N] [--rounds R] [--dir FOLDER] [--huge]
#
# --huge makes a 1 GiB GeoTIFF once and keeps it in FOLDER; its run writes an OBJ of about 16
# times the one at 4096², removed after.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lib.sh
size=4096
rounds=3
huge=0
parse_options "--huge:huge=1" "$@"

for tool in gdal_calc.py gdal_translate; do
  command -v "$tool" >/dev/null || { echo "$tool missing: run scripts/install-deps.sh" >&2; exit 1; }
done
cmake --preset bench >/dev/null
cmake --build "$build" -j "$(nproc)" --target terrafold-cli make_bmp >/dev/null
mkdir -p "$work"

# Files are made under a temporary name, so that an interrupted bench leaves no half file behind
# for the next one to take.
bmp=$(bench_bmp rgb24)
# The BMP's colour values (red + 256 green + 65536 blue, exact in a float) in tiles of 256, the
# way elevation rasters come.
tif="$work/terrain_${size}_float32_tiled.tif"
if [ ! -f "$tif" ]; then
  rm -f "$tif.part.tif"
  gdal_calc.py --quiet -A "$bmp" --A_band=1 -B "$bmp" --B_band=2 -C "$bmp" --C_band=3 \
    --calc="A + 256.0 * B + 65536.0 * C" --type=Float32 --co=TILED=YES --outfile="$tif.part.tif" >/dev/null
  mv "$tif.part.tif" "$tif"
fi

out="$work/raster.obj"
: >"$work/bmp.txt"; : >"$work/tif.txt"
for ((round = 1; round <= rounds; round++)); do
  rm -f "$out"; measure "$build/terrafold-cli" --quiet --output "$out" "$bmp" >>"$work/bmp.txt"
  rm -f "$out"; measure "$build/terrafold-cli" --quiet --output "$out" "$tif" >>"$work/tif.txt"
done
bytes=$(stat -c %s "$out")
rm -f "$out"
bmp_s=$(median_of "$work/bmp.txt" 1)
tif_s=$(median_of "$work/tif.txt" 1)
bmp_rss=$(median_of "$work/bmp.txt" 2)
tif_rss=$(median_of "$work/tif.txt" 2)
echo "== ${size}x${size}: output $((bytes / 1000000)) MB, $rounds rounds, medians"
printf '  BMP (24-bit)               %8.2f s   peak RSS %d MiB\n' "$bmp_s" $((bmp_rss / 1024))
printf '  GeoTIFF (float32, tiled)   %8.2f s   peak RSS %d MiB\n' "$tif_s" $((tif_rss / 1024))
awk -v t="$tif_s" -v b="$bmp_s" 'BEGIN {printf "  GeoTIFF / BMP              %8.2fx\n", t / b}'
pairwise=$(round_ratios "$work/tif.txt" "$work/bmp.txt")
printf '  GeoTIFF / BMP, rounds      %8.2fx   (median of the ratios of each round)\n' "$pairwise"

if ((huge)); then
  big=16384
  huge_tif="$work/terrain_${big}_float32_tiled.tif"
  if [ ! -f "$huge_tif" ]; then
    rm -f "$huge_tif.part.tif"
    gdal_translate -q -ot Float32 -outsize "$big" "$big" -co TILED=YES "$tif" "$huge_tif.part.tif"
    mv "$huge_tif.part.tif" "$huge_tif"
  fi
  rm -f "$out"
  read -r huge_s huge_rss < <(measure "$build/terrafold-cli" --quiet --output "$out" "$huge_tif")
  huge_bytes=$(stat -c %s "$out")
  rm -f "$out"
  # 64 tiles of 256 x 256 floats across a row, twice: the cache the reader asks GDAL for
  cache_mib=$((2 * (big / 256) * 256 * 256 * 4 / 1048576))
  limit_mib=$((64 + cache_mib))
  echo "== ${big}x${big} GeoTIFF (float32, tiled): output $((huge_bytes / 1000000)) MB, one run"
  printf '  time %.2f s   peak RSS %d MiB   (bound 64 + %d MiB of block cache = %d MiB: %s)\n' \
    "$huge_s" $((huge_rss / 1024)) "$cache_mib" "$limit_mib" \
    "$( ((huge_rss / 1024 <= limit_mib)) && echo within || echo OVER)"
fi
