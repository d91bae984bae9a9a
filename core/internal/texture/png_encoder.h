// PNG files written with the standard library alone: rows of 8-bit grey or RGB pixels in
// stored (uncompressed) deflate blocks, a valid PNG about as large as the pixels themselves.
#pragma once

#include <cstdint>
#include <string>

namespace core {

enum class PngColour : std::uint8_t {
    Grey = 0, // one byte a pixel
    Rgb = 2,  // red, green, blue
};

// Takes the rows of one picture, top first, and hands out the file once the last is in.
class PngEncoder {
public:
    // Throws Error when the picture is larger than a PNG of this encoder may hold.
    PngEncoder(std::int32_t width, std::int32_t height, PngColour colour);

    std::size_t rowBytes() const noexcept { return m_rowBytes; }
    // The next row: rowBytes() bytes.
    void addRow(const std::uint8_t* pixels);
    // The file; every row must have been added.
    std::string finish();

private:
    void putStoredBytes(const std::uint8_t* bytes, std::size_t size);
    void flushBlock(bool last);

    std::size_t m_rowBytes = 0;
    std::uint64_t m_rawLeft = 0; // bytes of the zlib stream's data not yet taken
    std::int32_t m_rowsLeft = 0;
    std::string m_file;
    std::string m_block; // the stored block being filled
    std::uint32_t m_adlerA = 1;
    std::uint32_t m_adlerB = 0;
    bool m_started = false;
};

// The CRC-32 that PNG chunks carry (ISO 3309), continued from crc.
std::uint32_t pngCrc(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc = 0) noexcept;

} // namespace core
