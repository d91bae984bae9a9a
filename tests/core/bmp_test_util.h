// Helpers of the BMP decoder tests: decode bytes into all pixel values, or into the error text.
#pragma once

#include "core/error.h"
#include "core/internal/bmp/height_image.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bmptest {

struct Decoded {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels; // row 0 at the top
};

inline Decoded readAll(core::HeightImage& image) {
    Decoded d;
    d.width = image.width();
    d.height = image.height();
    const auto width = static_cast<std::size_t>(d.width);
    d.pixels.resize(width * static_cast<std::size_t>(d.height));
    for (std::int32_t y = 0; y < d.height; ++y) {
        image.readRow(y, d.pixels.data() + static_cast<std::size_t>(y) * width);
    }
    return d;
}

inline Decoded decode(const std::vector<std::uint8_t>& bytes) {
    core::HeightImage image;
    image.loadFromMemory(bytes);
    return readAll(image);
}

// The message of the ImageError that decoding bytes throws, or "(no error)".
inline std::string errorOf(const std::vector<std::uint8_t>& bytes) {
    try {
        decode(bytes);
    } catch (const core::ImageError& e) {
        return e.what();
    }
    return "(no error)";
}

// Folder of the committed BMP fixtures.
inline std::filesystem::path fixtureDir() {
    // ctest sets TERRAFOLD_TEST_DATA; a test binary started by hand finds the folder from this file.
    const char* data = std::getenv("TERRAFOLD_TEST_DATA");
    const std::filesystem::path root = data != nullptr
                                           ? std::filesystem::path(data)
                                           : std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
    return root / "bmp";
}

} // namespace bmptest
