// Parsing and validation of BMP file and info headers, channel masks and palette.
#include "core/internal/bmp/bmp_header.h"

#include "core/error.h"
#include "core/internal/bmp/byte_source.h"

#include <algorithm>
#include <limits>
#include <string>

namespace core {

namespace {

constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint32_t kOs2HeaderSize = 12;
constexpr std::uint32_t kWindowsHeaderSize = 40;
// A header this long carries the red, green and blue masks itself (bytes 40 to 51).
constexpr std::uint32_t kHeaderWithMasksSize = 52;
// Longest header whose fields are read; longer headers only add fields the decoder ignores.
constexpr std::size_t kMaxReadHeaderSize = 124;

enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3, // Huffman 1D on 1-bit OS/2 bitmaps
    kJpeg = 4,
};

std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

[[noreturn]] void fail(const std::string& message, Cause cause = Cause::UnsupportedBmp) {
    throw ImageError(message, cause);
}

[[noreturn]] void wrongFormat() {
    fail("Wrong image format", Cause::NotBmp);
}

[[noreturn]] void wrongCombination(std::uint16_t bitCount, const char* compression) {
    fail("Bitmap with wrong combination of bit count (" + std::to_string(bitCount) + ") and compression (" +
         compression + ")");
}

struct InfoHeader {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // signed: negative means top-down
    std::uint16_t bitCount = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t coloursUsed = 0;
    std::array<std::uint32_t, 3> masks{};
};

InfoHeader readInfoHeader(ByteSource& source) {
    const std::uint64_t fileSize = source.size();
    std::uint8_t start[18];
    if (fileSize < 2) {
        wrongFormat();
    }
    source.readAt(0, start, 2);
    if (start[0] != 'B' || start[1] != 'M' || fileSize < sizeof start) {
        wrongFormat();
    }
    source.readAt(0, start, sizeof start);

    InfoHeader info;
    info.size = get32(start + 14);
    if (info.size != kOs2HeaderSize && info.size < kWindowsHeaderSize) {
        fail("Bitmap with unsupported header size (" + std::to_string(info.size) + ")");
    }
    if (kFileHeaderSize + info.size > fileSize) {
        wrongFormat();
    }
    std::array<std::uint8_t, kMaxReadHeaderSize> h{};
    const std::size_t readSize = std::min<std::size_t>(info.size, kMaxReadHeaderSize);
    source.readAt(kFileHeaderSize, h.data(), readSize);

    if (info.size == kOs2HeaderSize) {
        info.width = get16(h.data() + 4);
        info.height = get16(h.data() + 6);
        info.bitCount = get16(h.data() + 10);
        return info;
    }
    info.width = static_cast<std::int32_t>(get32(h.data() + 4));
    info.height = static_cast<std::int32_t>(get32(h.data() + 8));
    info.bitCount = get16(h.data() + 14);
    info.compression = get32(h.data() + 16);
    info.coloursUsed = get32(h.data() + 32);
    if (info.size >= kHeaderWithMasksSize) {
        info.masks = {get32(h.data() + 40), get32(h.data() + 44), get32(h.data() + 48)};
    }
    return info;
}

// Order of the checks decides which message a file with several faults gets: compression
// first, then depth, then whether the two go together.
void checkFormat(const InfoHeader& info) {
    if (info.compression > kJpeg) {
        fail("Bitmap with unknown compression (" + std::to_string(info.compression) + ")");
    }
    switch (info.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        fail("Wrong bitmap bit count: " + std::to_string(info.bitCount));
    }
    if (info.compression == kBitFields && info.bitCount == 1) {
        fail("Bitmap with unsupported compression (Huffman)");
    }
    if (info.compression == kJpeg) {
        fail("Bitmap with unsupported compression (JPEG)");
    }
    if ((info.compression == kRle8 && info.bitCount != 8) || (info.compression == kRle4 && info.bitCount != 4)) {
        wrongCombination(info.bitCount, "RLE");
    }
    if (info.compression == kBitFields && info.bitCount != 16 && info.bitCount != 32) {
        wrongCombination(info.bitCount, "Bitfield");
    }
    if (info.width < 0) {
        fail("Bitmap with negative width (" + std::to_string(info.width) + ")", Cause::DamagedImage);
    }
    if (info.height == std::numeric_limits<std::int32_t>::min()) {
        fail("Bitmap with invalid height (" + std::to_string(info.height) + ")", Cause::DamagedImage);
    }
}

BmpPixelFormat pixelFormat(const InfoHeader& info) {
    switch (info.bitCount) {
    case 1:
        return BmpPixelFormat::Indexed1;
    case 4:
        return info.compression == kRle4 ? BmpPixelFormat::Rle4 : BmpPixelFormat::Indexed4;
    case 8:
        return info.compression == kRle8 ? BmpPixelFormat::Rle8 : BmpPixelFormat::Indexed8;
    case 16:
        return BmpPixelFormat::Masked16;
    case 24:
        return BmpPixelFormat::Bgr24;
    default:
        if (info.compression == kBitFields &&
            info.masks != std::array<std::uint32_t, 3>{0x00FF0000u, 0x0000FF00u, 0x000000FFu}) {
            return BmpPixelFormat::Masked32;
        }
        return BmpPixelFormat::Bgrx32;
    }
}

// Reads the entries the file supplies, up to the end of the file or the start of the pixel
// data; the rest of the table stays black.
void readPalette(ByteSource& source, const InfoHeader& info, std::uint64_t paletteStart, std::uint64_t dataEnd,
                 std::uint64_t count, BmpLayout& layout) {
    const std::uint64_t entrySize = info.size == kOs2HeaderSize ? 3 : 4;
    std::uint64_t supplied = std::min<std::uint64_t>(count, std::uint64_t{1} << info.bitCount);
    supplied = dataEnd > paletteStart ? std::min(supplied, (dataEnd - paletteStart) / entrySize) : 0;
    std::array<std::uint8_t, 256 * 4> bytes{};
    source.readAt(paletteStart, bytes.data(), static_cast<std::size_t>(supplied * entrySize));
    for (std::size_t i = 0; i < supplied; ++i) {
        const std::uint8_t* e = bytes.data() + i * entrySize;
        layout.palette[i] = e[2] | (static_cast<std::uint32_t>(e[1]) << 8) | (static_cast<std::uint32_t>(e[0]) << 16);
    }
}

} // namespace

BmpLayout readBmpLayout(ByteSource& source) {
    const InfoHeader info = readInfoHeader(source);
    checkFormat(info);
    const std::uint64_t fileSize = source.size();

    BmpLayout layout;
    layout.width = static_cast<std::int32_t>(info.width);
    layout.bottomUp = info.height >= 0;
    layout.height = static_cast<std::int32_t>(layout.bottomUp ? info.height : -info.height);
    layout.format = pixelFormat(info);
    // Mesh vertices are numbered with signed 32-bit integers; refuse before anything is allocated.
    if (static_cast<std::int64_t>(layout.width) * layout.height > std::numeric_limits<std::int32_t>::max()) {
        fail("Image too large: " + std::to_string(layout.width) + "x" + std::to_string(layout.height) +
                 " pixels is more than 2147483647 vertices",
             Cause::ImageTooLarge);
    }
    // Rows are held whole while they are read and turned into text (about 60 bytes a pixel): a
    // forged width must not make a few header bytes claim gigabytes.
    if (layout.height > 0 && layout.width > kMaxRowPixels) {
        fail("Image too wide: " + std::to_string(layout.width) + " pixels a row is more than " +
                 std::to_string(kMaxRowPixels),
             Cause::ImageTooLarge);
    }
    // Every row is handed to the display three times; a forged height of a picture 0 pixels wide
    // would keep a run busy for days without a byte of pixel data.
    if (layout.height > kMaxRows) {
        fail("Image too tall: " + std::to_string(layout.height) + " rows is more than " + std::to_string(kMaxRows),
             Cause::ImageTooLarge);
    }

    std::uint64_t paletteStart = kFileHeaderSize + info.size;
    if (info.bitCount == 16) {
        layout.masks = {0x7C00u, 0x03E0u, 0x001Fu};
    }
    if (info.compression == kBitFields) {
        if (info.size < kHeaderWithMasksSize) {
            // A 40-byte header is followed by the three masks.
            std::uint8_t m[12];
            if (paletteStart + sizeof m > fileSize) {
                wrongFormat();
            }
            source.readAt(paletteStart, m, sizeof m);
            layout.masks = {get32(m), get32(m + 4), get32(m + 8)};
            paletteStart += sizeof m;
        } else {
            layout.masks = info.masks;
        }
    }

    std::uint8_t offsetField[4];
    source.readAt(10, offsetField, sizeof offsetField);
    const std::uint64_t offset = get32(offsetField);
    const std::uint64_t entrySize = info.size == kOs2HeaderSize ? 3 : 4;
    std::uint64_t count = info.coloursUsed;
    if (count == 0 && info.bitCount <= 8) {
        count = std::uint64_t{1} << info.bitCount;
    }
    layout.dataOffset = offset != 0 ? offset : paletteStart + count * entrySize;
    if (info.bitCount <= 8) {
        readPalette(source, info, paletteStart, std::min(layout.dataOffset, fileSize), count, layout);
    }

    const auto width = static_cast<std::uint64_t>(layout.width);
    const auto height = static_cast<std::uint64_t>(layout.height);
    const bool runLength = layout.format == BmpPixelFormat::Rle4 || layout.format == BmpPixelFormat::Rle8;
    if (!runLength) {
        // At most (2^31 - 1) * 32 bits: no overflow in 64 bits.
        layout.rowBytes = (width * info.bitCount + 7) / 8;
        layout.stride = (width * info.bitCount + 31) / 32 * 4;
    }
    // Compare by division: stride * height may not fit in 64 bits together with the offset.
    const bool empty = layout.stride == 0 || height == 0;
    if (layout.dataOffset > fileSize || (!empty && layout.stride > (fileSize - layout.dataOffset) / height)) {
        fail("Bitmap data is truncated", Cause::DamagedImage);
    }
    return layout;
}

} // namespace core
