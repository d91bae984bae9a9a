// What the view reader's tests share.
#include "tests/view/view_test_support.h"
#include "tests/view/file_bytes.h"

#include "core/error.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/silent_observer.h"

#include <cmath>
#include <vector>

namespace viewtest {

// Makes test input, runs it through the program's own generation and reads meshes back for the
// tests to compare. A typical path is writeHills for an image, generate for a mesh file from it,
// then read, with firstDegenerate looking over the result. readFailure wraps read for files that
// must be refused, and base64 turns raw bytes into text for a glTF data URI.
std::string writeHills(const testsupport::TempDir& folder, std::int32_t width, std::int32_t height) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Stays within -1.5 and 1.5, so pixels run from about 4000 to 16004. They never go
            // below zero, which the cast to unsigned relies on.
            const double hills = std::sin(x * 0.05) * std::cos(y * 0.07) + 0.5 * std::sin((x + 2 * y) * 0.013);
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint32_t>(10000 + 4000 * hills + (x * 7 + y * 13) % 5);
        }
    }
    const std::string path = folder.file("hills_" + std::to_string(width) + "x" + std::to_string(height) + ".bmp");
    testsupport::writeBytes(path, testsupport::makeBmp24(width, height, pixels));
    return path;
}

void generate(const std::string& image, const std::string& output, const core::MeshOptions& mesh) {
    core::GenerationParams params;
    params.FileName = image;
    params.OutputPath = output;
    params.Mesh = mesh;
    core::RunProgress progress;
    testsupport::SilentObserver silent;
    core::runGeneration(params, progress, silent);
}

core::ViewMesh read(const std::string& path, std::uint64_t budget) {
    core::ViewMeshOptions options;
    options.triangleBudget = budget;
    return core::readViewMesh(path, options);
}

std::int64_t firstDegenerate(const core::ViewMesh& mesh) {
    const auto at = [&mesh](std::size_t corner) {
        const std::size_t v = mesh.indices[corner];
        return std::array<float, 3>{mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
    };
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
        const auto a = at(3 * t);
        const auto b = at(3 * t + 1);
        const auto c = at(3 * t + 2);
        // Compares places exactly and not indices, so two split vertices at one point count too.
        // Three distinct points on a line don't.
        if (a == b || b == c || a == c) {
            return static_cast<std::int64_t>(t);
        }
    }
    return -1;
}

Failure readFailure(const std::string& path, std::uint64_t budget) {
    try {
        read(path, budget);
    } catch (const core::Error& error) {
        return {error.what(), error.explanation(), error.cause()};
    } catch (...) {
    }
    // Reached when read succeeds and when it throws something other than core::Error. cause is
    // then Unexpected, so a test tells this result by its empty message.
    return {};
}

} // namespace viewtest

namespace viewtest {

std::string base64(const std::string& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Through unsigned char, because a negative char would set the bits above 24, and group >>
        // 18, which has no mask, would index past the 64 digits.
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) {
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        if (i + 2 < bytes.size()) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        text += kDigits[group >> 18];
        text += kDigits[(group >> 12) & 63];
        // Missing bytes become '=': a lone 0xFF gives digits 63 and 48, so "/w==".
        text += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return text;
}

} // namespace viewtest
