// One GDAL dataset read a row at a time, its NoData as NaN.
#include "io/gdal_raster.h"

#include "core/error.h"
#include "io/block_cache.h"
#include "io/block_rows.h"
#include "io/gdal_library.h"

#include <gdal_priv.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace io {

namespace {

using core::Cause;
using core::ImageError;

struct CloseDataset {
    void operator()(GDALDataset* dataset) const noexcept {
        const GdalMessages ignored; // nothing was written, so a failed close loses nothing
        GDALClose(GDALDataset::ToHandle(dataset));
    }
};
using DatasetPtr = std::unique_ptr<GDALDataset, CloseDataset>;

// The band's NoData as its samples read back as double, or nothing when no sample can equal it.
// A Float32 NoData such as -9999.9 is kept as a double by GDAL but stored rounded to float.
std::optional<double> noDataAsRead(GDALRasterBand& band) {
    int has = 0;
    double value = 0;
    const GDALDataType type = band.GetRasterDataType();
    if (type == GDT_Int64) {
        value = static_cast<double>(band.GetNoDataValueAsInt64(&has));
    } else if (type == GDT_UInt64) {
        value = static_cast<double>(band.GetNoDataValueAsUInt64(&has));
    } else {
        value = band.GetNoDataValue(&has);
    }
    if (has == 0 || std::isnan(value)) {
        return std::nullopt; // NaN samples are NaN already
    }
    if (type == GDT_Float32 || type == GDT_CFloat32) {
        if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
            return std::nullopt;
        }
        return static_cast<double>(static_cast<float>(value));
    }
    return value;
}

bool isColour(GDALDataset& dataset) {
    const int bands = dataset.GetRasterCount();
    if (bands != 3 && bands != 4) {
        return false;
    }
    for (int i = 1; i <= bands; ++i) {
        if (dataset.GetRasterBand(i)->GetRasterDataType() != GDT_Byte) {
            return false;
        }
    }
    return true;
}

std::string bandsText(int count) {
    return std::to_string(count) + (count == 1 ? " band" : " bands");
}

// Formats such as netCDF and HDF hold several rasters and open as none; naming one helps.
std::string noBandsMessage(GDALDataset& dataset) {
    const char* first = CSLFetchNameValue(dataset.GetMetadata("SUBDATASETS"), "SUBDATASET_1_NAME");
    if (first == nullptr) {
        return "The file holds no raster bands";
    }
    return std::string("The file holds several rasters; open one of them by a name such as ") + first;
}

class GdalRaster final : public core::HeightSource {
public:
    GdalRaster(DatasetPtr dataset, int band, bool colour)
        : m_dataset(std::move(dataset)), m_band(m_dataset->GetRasterBand(band)), m_colour(colour) {
        for (int i = 0; i < (colour ? 3 : 1); ++i) {
            m_noData[static_cast<std::size_t>(i)] = noDataAsRead(*m_dataset->GetRasterBand(colour ? i + 1 : band));
        }
        m_colourHasNoData = m_noData[0] || m_noData[1] || m_noData[2];
        reserveCache();
    }

    std::int32_t width() const override { return m_dataset->GetRasterXSize(); }
    std::int32_t height() const override { return m_dataset->GetRasterYSize(); }
    bool colourValues() const override { return m_colour; }

    std::optional<double> lowestValue() override {
        if (m_colour || !m_noData[0]) {
            return std::nullopt; // colours have no statistics of their value, and without NoData none is needed
        }
        int stored = 0;
        const double minimum = m_band->GetMinimum(&stored);
        if (stored != 0) {
            return minimum;
        }
        // From overviews or a sample of blocks: the same blocks of the same file every time.
        double range[2] = {};
        CPLErrorReset();
        if (m_band->ComputeRasterMinMax(TRUE, range) != CE_None) {
            CPLErrorReset();
            return std::nullopt; // no sample with data: the part meshed decides, as before
        }
        return range[0];
    }

    void readRow(std::int32_t y, std::int32_t x, std::int32_t count, double* out) override {
        if (y < 0 || y >= height() || x < 0 || count < 0 || x > width() - count) {
            throw std::out_of_range("row window outside the raster");
        }
        if (count == 0) {
            return;
        }
        if (!m_colour && BlockRows::suits(*m_band, x, count, kMaxBlockCache)) {
            if (!m_blockRows) {
                m_blockRows = core::withMemoryMessage(core::kNoMemoryForImage, [&] {
                    return std::make_unique<BlockRows>(*m_band, m_noData[0]);
                });
            }
            m_blockRows->read(y, x, count, out);
            return;
        }
        const GdalMessages messages;
        const std::string fallback = "GDAL could not read row " + std::to_string(y);
        if (!m_colour) {
            if (m_band->RasterIO(GF_Read, x, y, count, 1, out, count, 1, GDT_Float64, 0, 0, nullptr) != CE_None) {
                throwGdalFailure(messages, fallback, Cause::DamagedImage);
            }
            if (m_noData[0]) {
                for (std::int32_t i = 0; i < count; ++i) {
                    if (out[i] == *m_noData[0]) {
                        out[i] = std::numeric_limits<double>::quiet_NaN();
                    }
                }
            }
            return;
        }
        core::withMemoryMessage(core::kNoMemoryForImage, [&] { m_rgb.resize(3 * static_cast<std::size_t>(count)); });
        std::array<int, 3> bands{1, 2, 3};
        if (m_dataset->RasterIO(GF_Read, x, y, count, 1, m_rgb.data(), count, 1, GDT_Byte, 3, bands.data(), 3,
                                3 * static_cast<GSpacing>(count), 1, nullptr) != CE_None) {
            throwGdalFailure(messages, fallback, Cause::DamagedImage);
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
            const std::uint8_t* rgb = &m_rgb[3 * i];
            out[i] = isColourNoData(rgb) ? std::numeric_limits<double>::quiet_NaN()
                                         : rgb[0] + 256.0 * rgb[1] + 65536.0 * rgb[2];
        }
    }

private:
    // GDAL's rule for several bands: a pixel is missing when every band with a NoData holds it.
    // Band 1 alone would do for a hand-made file, but a GeoTIFF has one NoData for all bands, and
    // a colour with red 0 is a height like any other.
    bool isColourNoData(const std::uint8_t* rgb) const {
        if (!m_colourHasNoData) {
            return false;
        }
        for (std::size_t c = 0; c < 3; ++c) {
            if (m_noData[c] && rgb[c] != *m_noData[c]) {
                return false;
            }
        }
        return true;
    }

    // Enough of GDAL's block cache for the row of blocks a row lies in and the next one; see
    // reserveBlockCache for why it is not left at GDAL's default.
    void reserveCache() {
        int blockWidth = 0;
        int blockHeight = 0;
        m_band->GetBlockSize(&blockWidth, &blockHeight);
        const std::int64_t blocksPerRow = blockWidth > 0 ? (std::int64_t{width()} + blockWidth - 1) / blockWidth : 0;
        // A pixel-interleaved GeoTIFF loads the blocks of all its bands at once.
        const char* interleave = m_dataset->GetMetadataItem("INTERLEAVE", "IMAGE_STRUCTURE");
        const bool byPixel = interleave != nullptr && EQUAL(interleave, "PIXEL");
        const std::int64_t bands = byPixel ? m_dataset->GetRasterCount() : (m_colour ? 3 : 1);
        reserveBlockCache(blockCacheBytes(blocksPerRow, blockWidth, blockHeight,
                                          GDALGetDataTypeSizeBytes(m_band->GetRasterDataType()), bands));
    }

    DatasetPtr m_dataset;
    GDALRasterBand* m_band;
    bool m_colour;
    std::array<std::optional<double>, 3> m_noData;
    bool m_colourHasNoData = false;
    std::vector<std::uint8_t> m_rgb;
    std::unique_ptr<BlockRows> m_blockRows;
};

} // namespace

std::unique_ptr<core::HeightSource> openGdalRaster(const std::string& path, std::int32_t band) {
    registerGdal();
    // A FIFO or a device would hold GDAL's first read for ever. Folders pass (some formats are
    // folders), and so do names outside the file system, such as /vsizip/ paths.
    std::error_code error;
    const auto type = std::filesystem::status(path, error).type();
    if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::directory &&
        type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none) {
        throw ImageError("Not a file: \"" + path + "\"", Cause::ImageUnreadable);
    }

    const GdalMessages messages;
    DatasetPtr dataset(GDALDataset::FromHandle(GDALOpenEx(path.c_str(),
                                                          GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                                          nullptr, nullptr, nullptr)));
    if (!dataset) {
        throwGdalFailure(messages, "GDAL cannot open \"" + path + "\"",
                         type == std::filesystem::file_type::not_found ? Cause::ImageUnreadable : Cause::NotARaster);
    }
    const int bands = dataset->GetRasterCount();
    if (bands == 0) {
        throw ImageError(noBandsMessage(*dataset), Cause::NotARaster);
    }
    const bool colour = band == 0 && isColour(*dataset);
    const int taken = band == 0 ? 1 : band;
    if (taken < 1 || taken > bands) {
        throw ImageError("the raster has " + bandsText(bands) + "; there is no band " + std::to_string(band),
                         Cause::NoSuchBand);
    }
    return core::withMemoryMessage(core::kNoMemoryForImage,
                                   [&] { return std::make_unique<GdalRaster>(std::move(dataset), taken, colour); });
}

} // namespace io
