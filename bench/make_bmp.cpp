// Writes a synthetic terrain height map as a 24-bit or an RLE8 BMP, for the end-to-end bench.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Computes a square terrain from a few sine waves and writes it as a BMP, holding only one row of
// pixels in memory. The headers and the optional grey palette are built first, through helpers
// that append little-endian values. Each row is then run-length encoded or stored as padded 24-bit
// pixels, and the bytes are counted along the way, because the size field near the start of the
// file can only be filled in at the end.
void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFFu);
    put16(b, v >> 16);
}

std::vector<std::uint8_t> header(std::int32_t size, std::uint32_t bpp, std::uint32_t compression,
                                 std::uint32_t paletteEntries) {
    std::vector<std::uint8_t> b{'B', 'M'};
    put32(b, 0); // file size, patched at the end
    put32(b, 0);
    // The pixel data begins after the 14-byte file header, the 40-byte info header and 4 bytes per
    // palette entry: at 54 without a palette, at 1078 with 256 entries.
    put32(b, 14 + 40 + paletteEntries * 4);
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(size));
    put32(b, static_cast<std::uint32_t>(size));
    put16(b, 1);
    put16(b, bpp);
    put32(b, compression);
    put32(b, 0);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, paletteEntries);
    put32(b, 0);
    for (std::uint32_t i = 0; i < paletteEntries; ++i) {
        b.insert(b.end(),
                 {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0});
    }
    return b;
}

// Smooth hills in 0..1.
double terrain(std::int32_t x, std::int32_t y, std::int32_t size) {
    const double u = 12.0 * x / size;
    const double v = 12.0 * y / size;
    // The three amplitudes add up to 0.5, which keeps the sum within 0..1 and the scaled values
    // within 8 or 24 bits.
    return 0.5 + 0.25 * std::sin(u) * std::cos(v * 0.7) + 0.15 * std::sin(u * 2.3 + v * 1.9) +
           0.1 * std::cos(u * 5.1 - v * 4.3);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[2], "rgb24") != 0 && std::strcmp(argv[2], "rle8") != 0)) {
        std::fprintf(stderr, "usage: make_bmp SIZE rgb24|rle8 OUT.bmp\n");
        return 2;
    }
    const auto size = static_cast<std::int32_t>(std::atol(argv[1]));
    const bool rle = std::strcmp(argv[2], "rle8") == 0;
    FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    std::vector<std::uint8_t> head = rle ? header(size, 8, 1, 256) : header(size, 24, 0, 0);
    std::fwrite(head.data(), 1, head.size(), out);
    std::uint64_t total = head.size();
    std::vector<std::uint8_t> row;
    for (std::int32_t stored = 0; stored < size; ++stored) {
        const std::int32_t y = size - 1 - stored; // bottom-up
        row.clear();
        if (rle) {
            std::int32_t x = 0;
            while (x < size) {
                const auto level = static_cast<std::uint8_t>(255.0 * terrain(x, y, size));
                std::int32_t run = 1;
                // The run length is stored in one byte, so it stops at 255; a longer stretch of
                // one level continues in the next pair.
                while (x + run < size && run < 255 &&
                       static_cast<std::uint8_t>(255.0 * terrain(x + run, y, size)) == level) {
                    ++run;
                }
                row.push_back(static_cast<std::uint8_t>(run));
                row.push_back(level);
                x += run;
            }
            // A count of zero is an escape: 0 0 ends a row, and 0 1 after the last row ends the
            // bitmap.
            row.insert(row.end(), {0, static_cast<std::uint8_t>(stored + 1 == size ? 1 : 0)});
        } else {
            for (std::int32_t x = 0; x < size; ++x) {
                const auto value = static_cast<std::uint32_t>(16777215.0 * terrain(x, y, size));
                // The high byte goes first, into the place where a 24-bit BMP keeps blue.
                row.insert(row.end(), {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                                       static_cast<std::uint8_t>(value)});
            }
            // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored
            // as 16.
            row.resize((row.size() + 3) & ~std::size_t{3}, 0);
        }
        std::fwrite(row.data(), 1, row.size(), out);
        total += row.size();
    }
    // Patch the file size (a 32-bit field; large files keep the truncated value, as writers do).
    std::fseek(out, 2, SEEK_SET);
    const std::uint32_t size32 = static_cast<std::uint32_t>(total);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(size32), static_cast<std::uint8_t>(size32 >> 8),
                                   static_cast<std::uint8_t>(size32 >> 16), static_cast<std::uint8_t>(size32 >> 24)};
    std::fwrite(bytes, 1, 4, out);
    return std::fclose(out) == 0 ? 0 : 1;
}
