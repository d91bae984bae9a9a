// raster_rows_fuzz: a whole run over whatever values a raster library may hand back (NaN,
// infinities, huge and tiny numbers, any size up to 12 x 12) with any mix of the raster and mesh
// options, simplification included. A run may fail with core::Error; anything else, or undefined
// behaviour, is a finding.
#include "core/error.h"
#include "core/generation.h"
#include "core/settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    double number() {
        double value = 0.0;
        if (m_size - std::min(m_at, m_size) >= sizeof value) {
            std::memcpy(&value, m_data + m_at, sizeof value);
            m_at += sizeof value;
        }
        return value;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

class FuzzRaster : public core::HeightSource {
public:
    FuzzRaster(std::int32_t width, std::int32_t height, std::vector<double> values, bool colour)
        : m_width(width), m_height(height), m_values(std::move(values)), m_colour(colour) {}
    std::int32_t width() const override { return m_width; }
    std::int32_t height() const override { return m_height; }
    bool colourValues() const override { return m_colour; }
    void readRow(std::int32_t y, std::int32_t x, std::int32_t count, double* out) override {
        for (std::int32_t i = 0; i < count; ++i) {
            out[i] = m_values[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                              static_cast<std::size_t>(x + i)];
        }
    }

private:
    std::int32_t m_width;
    std::int32_t m_height;
    std::vector<double> m_values;
    bool m_colour;
};

class Silent : public core::RunObserver {
public:
    void afterRow() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const std::int32_t width = in.byte() % 13;
    const std::int32_t height = in.byte() % 13;
    const std::uint8_t flags = in.byte();
    const std::uint8_t shape = in.byte();
    const bool colour = (flags & 1) != 0;
    std::vector<double> values(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (double& value : values) {
        // A colour raster hands out whole numbers of 24 bits; any other raster any double.
        value = colour ? static_cast<double>((in.byte() << 16) | (in.byte() << 8) | in.byte()) : in.number();
    }

    static const std::string stem = "/tmp/raster_rows_fuzz_" + std::to_string(::getpid());
    static const std::string output = stem + ".mesh";
    core::GenerationParams params;
    params.FileName = stem + ".tif";
    params.OutputPath = output;
    params.SurfType = static_cast<core::SurfaceCode>(shape % 3);
    params.U = (shape & 4) != 0 ? 360 : 1 + in.byte();
    params.V = (shape & 8) != 0 ? 180 : 1 + in.byte();
    params.Hmin = static_cast<std::int8_t>(in.byte());
    params.Hmax = static_cast<std::int8_t>(in.byte());
    params.R = in.byte();
    params.Mesh.format = static_cast<core::MeshFormat>((flags >> 1) % 4);
    params.Mesh.normals = (flags & 8) != 0;
    params.Mesh.uv = (flags & 16) != 0;
    params.Mesh.weld = (shape & 16) != 0;
    params.Mesh.solid = (shape & 32) != 0 ? 1 + in.byte() % 50 : 0.0;
    params.Mesh.maxError = (shape & 64) != 0 ? 0.01 + in.byte() / 10.0 : 0.0;
    params.Mesh.maxTriangles = (shape & 128) != 0 ? 2u + in.byte() : 0u;
    params.Raster.noDataHoles = (flags & 32) != 0;
    if ((flags & 64) != 0) {
        params.Raster.zScale = in.number();
    }
    if ((flags & 128) != 0) {
        params.Raster.region =
            core::RasterRegion{in.byte() % 13, in.byte() % 13, 2 + in.byte() % 12, 2 + in.byte() % 12};
    }
    // What the command line refuses as usage never reaches a run.
    if (core::settingsProblem(params)) {
        return 0;
    }
    std::FILE* image = std::fopen(params.FileName.c_str(), "wb");
    if (image != nullptr) {
        std::fputs("raster", image);
        std::fclose(image);
    }
    const core::HeightSourceOpener open = [&](const std::string&, std::int32_t) {
        return std::make_unique<FuzzRaster>(width, height, values, colour);
    };
    core::RunProgress progress;
    Silent silent;
    try {
        core::runGeneration(params, progress, silent, open);
    } catch (const core::Error&) {
        // Refusing an unusable raster with a message is what a run should do.
    }
    return 0;
}
