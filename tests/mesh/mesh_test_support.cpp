// What the mesh tests share: a relief of known pixels, a run with mesh options, and its file.
#include "tests/mesh/mesh_test_support.h"

#include "tests/support/bmp_builder.h"
#include "tests/support/silent_observer.h"

#include <random>
#include <vector>

namespace meshtest {

std::string writeRelief(const testsupport::TempDir& folder, std::int32_t width, std::int32_t height,
                        std::uint32_t seed) {
    // The standard fixes the output sequence of mt19937, so a seed gives the same pixels on every
    // platform. Taking the remainder directly keeps that true, as the results of the library's
    // distributions may differ. Values run from 0 to 999.
    std::mt19937 random(seed);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::uint32_t& pixel : pixels) {
        pixel = static_cast<std::uint32_t>(random() % 1000);
    }
    const std::string path = folder.file("relief_" + std::to_string(width) + "x" + std::to_string(height) + "_" +
                                         std::to_string(seed) + ".bmp");
    testsupport::writeBytes(path, testsupport::makeBmp24(width, height, pixels));
    return path;
}

core::GenerationParams paramsFor(const Shape& shape, const std::string& image, const std::string& output,
                                 core::MeshFormat format) {
    // Fields not set here keep their defaults, and callers may change them before the run. The
    // shell count is not passed on, since it is what tests expect of the result.
    core::GenerationParams params;
    params.FileName = image;
    params.OutputPath = output;
    params.SurfType = shape.surface;
    params.U = shape.u;
    params.V = shape.v;
    params.Mesh.format = format;
    params.Mesh.weld = shape.weld;
    params.Mesh.solid = shape.solid;
    return params;
}

void generate(const core::GenerationParams& params) {
    core::RunProgress progress;
    testsupport::SilentObserver silent;
    core::runGeneration(params, progress, silent);
}

std::vector<std::array<float, 3>> turnedYUp(std::vector<std::array<float, 3>> vectors) {
    for (std::array<float, 3>& v : vectors) {
        // The right side is built in full before it is assigned, so no component is overwritten
        // too early: (1, 2, 3) becomes (1, 3, -2). Subtracting from 0.0f turns a zero into +0,
        // where a plain minus sign would give -0.
        v = {v[0], v[2], 0.0f - v[1]};
    }
    return vectors;
}

testsupport::IndexedMesh generateAndRead(const core::GenerationParams& params) {
    generate(params);
    return testsupport::readMeshFile(params.OutputPath);
}

} // namespace meshtest
