// PNG files written with the standard library alone.
#include "core/internal/texture/png_encoder.h"

#include "core/error.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace core {

namespace {

// The most a stored deflate block holds.
constexpr std::size_t kStoredBlock = 65535;
// Adler-32 sums stay below 2^32 for this many bytes between reductions.
constexpr std::size_t kAdlerRun = 5552;
constexpr std::uint32_t kAdlerBase = 65521;

// Entry n is what eight shift steps make of byte n, so that pngCrc can take a whole byte at a
// time. For n = 128 seven steps just shift it down to 1, and the eighth finds the low bit set and
// leaves 0xEDB88320.
constexpr std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = crcTable();

void putU32(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value >> 24);
    out += static_cast<char>(value >> 16);
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

// The length counts the data alone while the CRC covers type and data, hence start is taken after
// the length is written. Empty data is fine, as for IEND.
void putChunk(std::string& file, const char (&type)[5], const std::string& data) {
    putU32(file, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = file.size();
    file.append(type, 4);
    file += data;
    putU32(file, pngCrc(reinterpret_cast<const std::uint8_t*>(file.data() + start), file.size() - start));
}

} // namespace

std::uint32_t pngCrc(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc) noexcept {
    // Inverting on entry undoes the inversion of a returned value, so a result passed back as crc
    // carries on as if the bytes had come in one run.
    std::uint32_t c = crc ^ 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c = kCrcTable[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

PngEncoder::PngEncoder(std::int32_t width, std::int32_t height, PngColour colour) : m_rowsLeft(height) {
    const std::uint64_t channels = colour == PngColour::Rgb ? 3 : 1;
    m_rowBytes = static_cast<std::size_t>(static_cast<std::uint64_t>(width) * channels);
    // One filter byte before each row.
    m_rawLeft = (static_cast<std::uint64_t>(m_rowBytes) + 1) * static_cast<std::uint64_t>(height);
    const std::uint64_t blocks = (m_rawLeft + kStoredBlock - 1) / kStoredBlock;
    // Each block costs its 5-byte header and 12 bytes of chunk framing; the 128 cover the
    // signature, the other chunks and the zlib header and checksum. For 100 x 50 RGB pixels that
    // is 301 * 50 = 15050 raw bytes in one block, 15195 in all.
    const std::uint64_t fileBytes = m_rawLeft + blocks * (5 + 12) + 128;
    // Sizes of zero or less have gone through the unsigned sums above with meaningless results,
    // which this throw keeps from being used.
    if (width <= 0 || height <= 0 || fileBytes > std::numeric_limits<std::uint32_t>::max()) {
        throw Error("A picture of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels does not fit an uncompressed PNG of at most 4 GiB",
                    Cause::ImageTooLarge);
    }
    m_file.reserve(static_cast<std::size_t>(fileBytes));
    m_file = "\x89PNG\r\n\x1a\n";
    std::string header;
    putU32(header, static_cast<std::uint32_t>(width));
    putU32(header, static_cast<std::uint32_t>(height));
    header += '\x08'; // bits per sample
    header += static_cast<char>(colour);
    header.append(3, '\0'); // deflate, adaptive filters, no interlace
    putChunk(m_file, "IHDR", header);
    // Marks the picture as one this program wrote, which a later run may replace.
    putChunk(m_file, "tEXt", std::string("Software\0Terrafold", 18));
    m_block.reserve(kStoredBlock);
}

void PngEncoder::addRow(const std::uint8_t* pixels) {
    const std::uint8_t noFilter = 0;
    putStoredBytes(&noFilter, 1);
    putStoredBytes(pixels, m_rowBytes);
    --m_rowsLeft;
}

void PngEncoder::putStoredBytes(const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        // Never zero, since a full block is flushed as soon as it fills; otherwise the loop would
        // not end.
        const std::size_t take = std::min(size, kStoredBlock - m_block.size());
        m_block.append(reinterpret_cast<const char*>(bytes), take);
        for (std::size_t done = 0; done < take;) {
            const std::size_t run = std::min(take - done, kAdlerRun);
            for (std::size_t i = done; i < done + run; ++i) {
                m_adlerA += bytes[i];
                m_adlerB += m_adlerA;
            }
            m_adlerA %= kAdlerBase;
            m_adlerB %= kAdlerBase;
            done += run;
        }
        bytes += take;
        size -= take;
        m_rawLeft -= take;
        // The last block is known by the count of raw bytes, so exactly as many rows must come as
        // were announced. When the data ends just as a block fills, one flush does both and no
        // empty block follows.
        if (m_block.size() == kStoredBlock || m_rawLeft == 0) {
            flushBlock(m_rawLeft == 0);
        }
    }
}

// One IDAT chunk for each stored block: its 5-byte block header, the bytes, and around them the
// zlib stream's header (first) and checksum (last).
void PngEncoder::flushBlock(bool last) {
    std::string data;
    if (!m_started) {
        data += "\x78\x01"; // deflate, 32 KiB window, no dictionary, fastest
        m_started = true;
    }
    const auto size = static_cast<std::uint16_t>(m_block.size());
    data += static_cast<char>(last ? 1 : 0);
    data += static_cast<char>(size & 0xFFu);
    data += static_cast<char>(size >> 8);
    // The length is followed by its complement, both low byte first: 15050 is 0x3ACA, written as
    // CA 3A and then 35 C5.
    data += static_cast<char>(~size & 0xFFu);
    data += static_cast<char>((~size >> 8) & 0xFFu);
    data += m_block;
    if (last) {
        putU32(data, (m_adlerB << 16) | m_adlerA);
    }
    putChunk(m_file, "IDAT", data);
    m_block.clear();
}

std::string PngEncoder::finish() {
    if (m_rowsLeft != 0) {
        throw Error("A picture was finished before its last row", Cause::Unexpected);
    }
    // The last row has already flushed the final IDAT, so the end chunk alone is missing. The file
    // is moved out, so finish is good for one call.
    putChunk(m_file, "IEND", {});
    return std::move(m_file);
}

} // namespace core
