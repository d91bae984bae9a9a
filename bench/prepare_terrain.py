#!/usr/bin/python3
"""Makes the simplification bench's terrain from matplotlib's Jacksboro fault DEM (344 x 403
int16 heights), resampled with cubic splines to SIZE x SIZE and stretched over 0..65535.

Writes two files with the same heights:
  OUT/jacksboro_SIZE.tif  16-bit single-band GeoTIFF, for terrafold-cli
  OUT/jacksboro_SIZE.f32  little-endian float32, value / 65535 * 100, for greedy_reference

Runs with Debian's /usr/bin/python3 (numpy, scipy, GDAL from scripts/install-deps.sh).
usage: bench/prepare_terrain.py [--size 2048] [--out DIR]
"""
import argparse
import os
import sys

import numpy as np
from osgeo import gdal
from scipy import ndimage

DEM = "/usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=2048, help="width and height in pixels (default 2048)")
    parser.add_argument("--out", default=".", help="folder of the two files (default: the current one)")
    args = parser.parse_args()
    if args.size < 2:
        parser.error("--size must be at least 2")
    if not os.path.exists(DEM):
        sys.exit(f"{DEM} missing: run scripts/install-deps.sh")

    with np.load(DEM) as dem:
        elevation = dem["elevation"].astype(np.float64)
    rows, cols = elevation.shape
    grid = ndimage.zoom(elevation, (args.size / rows, args.size / cols), order=3)
    if grid.shape != (args.size, args.size):
        sys.exit(f"resampling gave {grid.shape}, not {args.size} x {args.size}")
    # Cubic splines overshoot the original range a little; the stretch takes the result's own.
    low, high = grid.min(), grid.max()
    values = np.rint((grid - low) / (high - low) * 65535.0).astype(np.uint16)

    os.makedirs(args.out, exist_ok=True)
    base = os.path.join(args.out, f"jacksboro_{args.size}")
    # Written under other names and renamed, so that an interrupted run leaves no half file.
    gdal.UseExceptions()
    driver = gdal.GetDriverByName("GTiff")
    tif = driver.Create(base + ".part.tif", args.size, args.size, 1, gdal.GDT_UInt16)
    tif.GetRasterBand(1).WriteArray(values)
    tif.FlushCache()
    tif = None
    (values.astype(np.float64) / 65535.0 * 100.0).astype("<f4").tofile(base + ".part.f32")
    os.replace(base + ".part.tif", base + ".tif")
    os.replace(base + ".part.f32", base + ".f32")


if __name__ == "__main__":
    main()
