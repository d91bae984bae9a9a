#!/usr/bin/env python3
"""Writes the elevation grid of a matplotlib sample .npz (jacksboro_fault_dem.npz) as a GeoTIFF,
and the same grid as raw little-endian int16 rows, top row first, for a test to compare with.
Prints the grid's width and height.

usage: npz_to_geotiff.py NPZ OUT.tif OUT.raw
"""
import sys

import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()


def main(npz_path, tif_path, raw_path):
    data = np.load(npz_path)
    elevation = np.asarray(data["elevation"])
    rows, columns = elevation.shape
    dataset = gdal.GetDriverByName("GTiff").Create(tif_path, columns, rows, 1, gdal.GDT_Int16,
                                                   ["COMPRESS=DEFLATE"])
    # The file's "ymin" is the latitude of the top edge (it is the larger one), and the bounds
    # are the grid's outer edges.
    dataset.SetGeoTransform((float(data["xmin"]), float(data["dx"]), 0.0,
                             float(data["ymin"]), 0.0, -float(data["dy"])))
    wgs84 = osr.SpatialReference()
    wgs84.ImportFromEPSG(4326)
    dataset.SetProjection(wgs84.ExportToWkt())
    dataset.GetRasterBand(1).WriteArray(elevation)
    dataset = None  # closing writes the file
    elevation.astype("<i2").tofile(raw_path)
    print(columns, rows)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip())
    main(*sys.argv[1:])
