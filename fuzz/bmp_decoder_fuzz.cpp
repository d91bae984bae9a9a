// libFuzzer target for the BMP decoder: load arbitrary bytes, then read the rows and every pixel.
//
// A finding is anything but a clean ImageError at loading: a crash, an ASan/UBSan report, a leak,
// a timeout, an exception of another type, an ImageError from readRow (bytes in memory cannot
// shrink, so every fault must show at loading) or a pixel value above 16777215.
//
// Memory and time: a run-length header may honestly ask for up to 2^31 - 1 pixels, which the
// decoder calloc()s and leaves mostly untouched, and a run-length row may be millions of pixels
// wide in a few bytes of file. readRow has no way to read part of a row, so such inputs would
// spend most of the run on palette lookups of zero pages. Inputs whose run-length header claims
// more than kMaxRlePixels pixels are therefore skipped before loading (the two size fields are
// read here, independently of the decoder); the decoding and clipping code is the same for every
// size, and the size limits themselves are covered by the decoder's unit tests.
// Uncompressed images are never skipped: a forged size there must fail at loading without a large
// allocation, and the -malloc_limit_mb of scripts/fuzz.sh catches one that does not.
//
// At most kReadBudget pixels are read per input, a row counting at least one (a width of 0 with
// 2^31 - 1 rows fits in a few bytes). Pictures within the budget are read whole; larger ones on
// evenly spaced rows, always including the first and the last, whatever their width.
#include "core/error.h"
#include "core/internal/bmp/height_image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

namespace {

constexpr std::int64_t kMaxRlePixels = std::int64_t{1} << 20;
constexpr std::int64_t kReadBudget = std::int64_t{1} << 14;

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// True when the bytes carry a Windows info header with run-length compression whose width times
// height exceeds kMaxRlePixels. OS/2 headers have no compression field.
bool isHugeRunLength(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kFileHeader = 14;
    if (size < kFileHeader + 20 || data[0] != 'B' || data[1] != 'M' || le32(data + kFileHeader) < 40) {
        return false;
    }
    const std::uint32_t compression = le32(data + kFileHeader + 16);
    if (compression != 1 && compression != 2) {
        return false;
    }
    const std::int64_t width = static_cast<std::int32_t>(le32(data + kFileHeader + 4));
    const std::int64_t height = static_cast<std::int32_t>(le32(data + kFileHeader + 8));
    return std::abs(width) * std::abs(height) > kMaxRlePixels;
}

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "bmp_decoder_fuzz: %s\n", what);
    std::abort();
}

volatile std::uint32_t g_sink;

// Reads row y into a buffer prefilled with a value no pixel can have, so an entry readRow leaves
// unwritten shows up like an out-of-range pixel value.
void readRowChecked(core::HeightImage& image, std::int32_t y, std::uint32_t* row, std::size_t width) {
    std::fill(row, row + width, 0xFFFFFFFFu);
    try {
        image.readRow(y, row);
    } catch (const core::ImageError& e) {
        std::fprintf(stderr, "readRow(%d) failed after a successful load: %s\n", static_cast<int>(y), e.what());
        finding("a fault that loading did not report");
    }
    std::uint32_t acc = 0;
    for (std::size_t x = 0; x < width; ++x) {
        if (row[x] > 0xFFFFFFu) {
            finding("pixel value above 16777215, or a pixel readRow did not write");
        }
        acc ^= row[x];
    }
    g_sink = g_sink ^ acc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (isHugeRunLength(data, size)) {
        return -1; // keep the input out of the corpus
    }
    core::HeightImage image;
    try {
        image.loadFromMemory(std::span<const std::uint8_t>(data, size));
    } catch (const core::ImageError&) {
        return 0; // a refused file: the expected outcome for most inputs
    }
    const std::int32_t width = image.width();
    const std::int32_t height = image.height();
    if (width < 0 || height < 0) {
        finding("negative image size");
    }
    if (height == 0) {
        return 0;
    }
    const auto w = static_cast<std::size_t>(width);
    const std::unique_ptr<std::uint32_t[]> row(new std::uint32_t[std::max<std::size_t>(w, 1)]);

    const std::int64_t rowCost = std::max<std::int64_t>(width, 1);
    const std::int64_t rows = std::clamp<std::int64_t>(kReadBudget / rowCost, 1, height);
    if (rows == height) {
        for (std::int32_t y = 0; y < height; ++y) {
            readRowChecked(image, y, row.get(), w);
        }
    } else {
        // rows evenly spaced from the first to the last
        for (std::int64_t i = 0; i < rows; ++i) {
            const std::int64_t y = rows == 1 ? 0 : i * (height - 1) / (rows - 1);
            readRowChecked(image, static_cast<std::int32_t>(y), row.get(), w);
        }
        if (rows == 1 && height > 1) {
            readRowChecked(image, height - 1, row.get(), w);
        }
    }
    return 0;
}
