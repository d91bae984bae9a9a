// The entry point of the terrafold_raster module: GDAL's reader, handed to the program that loads it.
#include "io/raster_module_entry.h"

#include "io/gdal_raster.h"

extern "C" io::RasterOpener terrafold_raster_opener(int expectedInterface) {
    return expectedInterface == io::kRasterModuleInterface ? &io::openGdalRaster : nullptr;
}
