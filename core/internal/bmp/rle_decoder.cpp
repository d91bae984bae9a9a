// Decoding of run-length coded BMP pixel data (RLE8 and RLE4) into palette indices.
#include "core/internal/bmp/rle_decoder.h"

#include "core/error.h"
#include "core/internal/bmp/byte_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace core {

namespace {

// Reads the stream front to back through a fixed buffer, so a long stream never sits in memory.
class StreamReader {
public:
    StreamReader(ByteSource& source, std::uint64_t offset)
        : m_source(source), m_position(offset), m_end(source.size()), m_buffer(kBufferSize) {}

    std::uint8_t next() {
        if (m_index == m_filled) {
            refill();
        }
        return m_buffer[m_index++];
    }

    void read(std::uint8_t* dst, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            dst[i] = next();
        }
    }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    void refill() {
        if (m_position >= m_end) {
            throw ImageError("Bitmap data is truncated", Cause::DamagedImage);
        }
        m_filled = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, m_end - m_position));
        m_source.readAt(m_position, m_buffer.data(), m_filled);
        m_position += m_filled;
        m_index = 0;
    }

    ByteSource& m_source;
    std::uint64_t m_position;
    std::uint64_t m_end;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_index = 0;
    std::size_t m_filled = 0;
};

// Target rows with clipping: a pixel lands only inside the current row of the picture.
class IndexWriter {
public:
    IndexWriter(std::span<std::uint8_t> indices, std::uint64_t width, std::uint64_t height)
        : m_indices(indices), m_width(width), m_height(height) {}

    // How many of the next n pixels still fit into the current row.
    std::uint64_t room(std::uint64_t n) const noexcept {
        if (m_row >= m_height || m_x >= m_width) {
            return 0;
        }
        return std::min(n, m_width - m_x);
    }
    // Only valid while room() is not 0.
    std::uint8_t* at() const noexcept { return m_indices.data() + m_row * m_width + m_x; }
    void advance(std::uint64_t n) noexcept { m_x += n; }
    void endLine() noexcept {
        if (m_row < m_height) {
            ++m_row;
        }
        m_x = 0;
    }

private:
    std::span<std::uint8_t> m_indices;
    std::uint64_t m_width;
    std::uint64_t m_height;
    std::uint64_t m_row = 0;
    std::uint64_t m_x = 0;
};

} // namespace

void decodeRle(ByteSource& source, std::uint64_t offset, bool fourBit, std::uint64_t width, std::uint64_t height,
               std::span<std::uint8_t> indices) {
    if (width != 0 && indices.size() / width < height) {
        throw ImageError("Bitmap data is truncated",
                         Cause::DamagedImage); // the caller's buffer does not match; never overrun it
    }
    StreamReader in(source, offset);
    IndexWriter out(indices, width, height);
    std::uint8_t absolute[256];
    for (;;) {
        const std::uint8_t count = in.next();
        const std::uint8_t value = in.next();
        if (count > 0) {
            // Encoded run: count pixels of one index, or of two alternating nibbles.
            const std::uint64_t fit = out.room(count);
            if (fit > 0 && !fourBit) {
                std::memset(out.at(), value, fit);
            } else if (fit > 0) {
                const std::uint8_t pair[2] = {static_cast<std::uint8_t>(value >> 4),
                                              static_cast<std::uint8_t>(value & 0x0F)};
                std::uint8_t* p = out.at();
                for (std::uint64_t i = 0; i < fit; ++i) {
                    p[i] = pair[i & 1];
                }
            }
            out.advance(count);
            continue;
        }
        switch (value) {
        case 0:
            out.endLine();
            break;
        case 1:
            return;
        case 2:
            throw ImageError("RLE code #2 is not supported", Cause::UnsupportedBmp);
        default: {
            // Absolute run: value indices stored literally, padded to a 16-bit boundary.
            const std::size_t bytes = fourBit ? (value + 1u) / 2u : value;
            in.read(absolute, bytes + (bytes & 1u));
            const std::uint64_t fit = out.room(value);
            std::uint8_t* p = fit > 0 ? out.at() : nullptr;
            for (std::uint64_t i = 0; i < fit; ++i) {
                const std::uint8_t b = absolute[fourBit ? i / 2 : i];
                p[i] = !fourBit ? b : static_cast<std::uint8_t>((i & 1) != 0 ? (b & 0x0F) : (b >> 4));
            }
            out.advance(value);
            break;
        }
        }
    }
}

} // namespace core
