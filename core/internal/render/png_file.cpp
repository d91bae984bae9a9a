// The rendered picture as a compressed PNG: each row filtered by whichever of the five filters
// leaves the smallest bytes, then deflated.
#include "core/view_render.h"

#include "core/error.h"
#include "core/internal/platform/exclusive_file.h"
#include "core/internal/render/deflate.h"
#include "core/internal/texture/png_encoder.h"

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace core {

namespace {

// Builds the PNG in memory, then writes it to disk. For each row pngBytes tries the five filters
// with filterRow, compares them by rowCost and feeds the cheapest to a single ZlibCompressor, so
// matches can reach across rows. The finished stream is cut into IDAT chunks of at most this size,
// and putChunk frames each with its length and checksum. writePngFile commits the file after all
// bytes are written and discards it on an exception.
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;

void putU32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFFu);
    }
}

void putChunk(std::string& file, const char (&type)[5], const char* data, std::size_t size) {
    putU32(file, static_cast<std::uint32_t>(size));
    const std::size_t start = file.size();
    file.append(type, 4);
    file.append(data, size);
    // The checksum covers the type and the data but not the length, hence the start taken after
    // it.
    putU32(file, pngCrc(reinterpret_cast<const std::uint8_t*>(file.data() + start), file.size() - start));
}

// Picks the neighbour nearest to left + up - upLeft; ties go to left, then up, an order the
// decoder shares. With 10, 20 and 15 the estimate is 15, so upLeft wins.
std::uint8_t paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) {
        return static_cast<std::uint8_t>(left);
    }
    return static_cast<std::uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// Row filtered by filter (0 none, 1 sub, 2 up, 3 average, 4 paeth) into out, behind its filter byte.
void filterRow(int filter, const std::uint8_t* row, const std::uint8_t* above, std::size_t size, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(filter);
    for (std::size_t i = 0; i < size; ++i) {
        // The same channel of the pixel before lies 3 bytes back; the first pixel has none and
        // counts as 0.
        const int left = i >= 3 ? row[i - 3] : 0;
        const int up = above[i];
        const int upLeft = i >= 3 ? above[i - 3] : 0;
        int predicted = 0;
        switch (filter) {
        case 1:
            predicted = left;
            break;
        case 2:
            predicted = up;
            break;
        case 3:
            predicted = (left + up) / 2;
            break;
        case 4:
            predicted = paeth(left, up, upLeft);
            break;
        default:
            break;
        }
        // The difference wraps modulo 256, so 3 - 5 is stored as 254 and the decoder's addition
        // wraps back. Predictions come from unfiltered bytes, which the decoder has restored by
        // then.
        out[i + 1] = static_cast<std::uint8_t>(row[i] - predicted);
    }
}

// The usual measure of a filtered row: the sum of its bytes taken as signed.
std::uint64_t rowCost(const std::vector<std::uint8_t>& filtered) {
    std::uint64_t cost = 0;
    // The filter byte at index 0 is left out. A byte of 254 counts as -2 and so costs 2.
    for (std::size_t i = 1; i < filtered.size(); ++i) {
        cost += static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(filtered[i]))));
    }
    return cost;
}

} // namespace

std::string pngBytes(const RgbImage& image) {
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(image.width > 0 ? image.width : 0);
    // A negative width counts as no bytes per row, and a buffer of the wrong size is refused
    // before the row pointers below rely on it.
    if (image.width < 1 || image.height < 1 || image.rgb.size() != rowBytes * static_cast<std::size_t>(image.height)) {
        throw Error("A picture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                        " pixels cannot be written as a PNG",
                    Cause::Unexpected);
    }
    render::ZlibCompressor zlib;
    // Stands in for the row above the first one, which the format takes as zeros.
    const std::vector<std::uint8_t> blank(rowBytes, 0);
    std::vector<std::uint8_t> best(rowBytes + 1);
    std::vector<std::uint8_t> trial(rowBytes + 1);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.rgb.data() + rowBytes * static_cast<std::size_t>(y);
        const std::uint8_t* above = y > 0 ? row - rowBytes : blank.data();
        std::uint64_t bestCost = UINT64_MAX;
        for (int filter = 0; filter < 5; ++filter) {
            filterRow(filter, row, above, rowBytes, trial.data());
            const std::uint64_t cost = rowCost(trial);
            // Strictly less, so on a tie the lower filter number stays.
            if (cost < bestCost) {
                bestCost = cost;
                // Swapping avoids a copy; the old best becomes scratch space, which the next
                // filterRow overwrites in full.
                best.swap(trial);
            }
        }
        zlib.add(best.data(), best.size());
    }
    const std::string compressed = zlib.finish();

    std::string file = "\x89PNG\r\n\x1a\n";
    std::string header;
    putU32(header, static_cast<std::uint32_t>(image.width));
    putU32(header, static_cast<std::uint32_t>(image.height));
    header += '\x08';       // bits per sample
    header += '\x02';       // RGB
    header.append(3, '\0'); // deflate, adaptive filters, no interlace
    putChunk(file, "IHDR", header.data(), header.size());
    // The size is given by hand because the text holds a zero byte between keyword and value: 8 +
    // 1 + 9 = 18.
    putChunk(file, "tEXt", "Software\0Terrafold", 18);
    for (std::size_t at = 0; at < compressed.size(); at += kIdatBytes) {
        putChunk(file, "IDAT", compressed.data() + at, std::min(kIdatBytes, compressed.size() - at));
    }
    putChunk(file, "IEND", "", 0);
    return file;
}

void writePngFile(const RgbImage& image, const std::string& path, const std::string& protectedPath) {
    // Encoding comes first, so a picture that is refused throws before a file is created.
    const std::string bytes = pngBytes(image);
    platform::ExclusiveFile file;
    try {
        file.createBeside(path, protectedPath);
        file.writeAll(bytes.data(), bytes.size());
        file.commit();
    } catch (...) {
        file.discard();
        throw;
    }
}

} // namespace core
