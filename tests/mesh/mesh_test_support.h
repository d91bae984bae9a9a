// What the mesh tests share: a relief of known pixels, a run with mesh options, and its file.
#pragma once

#include "core/generation.h"
#include "tests/support/mesh_file.h"
#include "tests/support/temp_dir.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace meshtest {

struct Shape {
    const char* name;
    core::SurfaceCode surface;
    std::int32_t u;
    std::int32_t v;
    std::int32_t width;
    std::int32_t height;
    bool weld;
    double solid;
    std::size_t shells; // of the closed mesh; 0 for an open relief
};

// A BMP of width x height pseudo-random pixel values in folder, its path.
std::string writeRelief(const testsupport::TempDir& folder, std::int32_t width, std::int32_t height,
                        std::uint32_t seed = 1);

// The parameters that make shape from image into output in format (Hmin -10, Hmax 100, R 100).
core::GenerationParams paramsFor(const Shape& shape, const std::string& image, const std::string& output,
                                 core::MeshFormat format);

// Runs params; throws what the run throws.
void generate(const core::GenerationParams& params);

// Positions or normals of a Z-up mesh as a Y-up file holds them: (x, y, z) -> (x, z, -y).
std::vector<std::array<float, 3>> turnedYUp(std::vector<std::array<float, 3>> vectors);

// Runs params and reads its output back.
testsupport::IndexedMesh generateAndRead(const core::GenerationParams& params);

} // namespace meshtest
