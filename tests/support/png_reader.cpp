// A PNG reader for tests, written from the PNG and deflate formats, sharing nothing with the
// program's encoders.
#include "tests/support/png_reader.h"

#include <array>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {

namespace {

// Decodes a PNG held in a string into rows of pixels and throws at the first checksum, length or
// code that does not fit. readPng walks the chunks, joins the IDAT bodies into one zlib stream,
// has inflateZlib unpack it and then undoes the row filters. inflateZlib takes the deflate blocks
// in turn from one BitReader, which carries the bit position from block to block. The blocks
// append to one shared output, which also serves as the window that back references copy from.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("PNG: " + what);
}

// The CRC that PNG chunks carry, worked out bit by bit with the lowest bit first. The register
// starts as all ones and is inverted at the end.
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1u) != 0 ? 0xEDB88320u : 0u);
        }
    }
    return ~crc;
}

// Widened before shifting, since a byte of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t bigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Reads deflate's bits, lowest bit of each byte first. It holds a reference, so the vector must
// outlive it; m_at counts bits, not bytes.
class BitReader {
public:
    BitReader(const std::vector<std::uint8_t>& bytes, std::size_t start) : m_bytes(bytes), m_at(start * 8) {}

    // The first bit read becomes the lowest of the value: 0, 1, 1 gives 6. A count of 0 gives 0
    // and reads nothing, which codes without extra bits rely on.
    unsigned bits(int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i, ++m_at) {
            if (m_at / 8 >= m_bytes.size()) {
                fail("deflate stream ends early");
            }
            value |= ((m_bytes[m_at / 8] >> (m_at % 8)) & 1u) << i;
        }
        return value;
    }
    // Moves up to the next byte boundary and stays put when already on one: 17 becomes 24, 16
    // stays 16.
    void alignToByte() { m_at = (m_at + 7) / 8 * 8; }
    std::size_t bytePosition() const { return m_at / 8; }

private:
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_at;
};

// A canonical Huffman code from its code lengths, decoded bit by bit.
class Huffman {
public:
    // Sorts the symbols by code length, then by value, which is all a canonical code needs.
    // Lengths 2, 1, 3, 3 give the order 1, 0, 2, 3 and stand for the codes 10, 0, 110, 111.
    // Lengths must be 0 to 15; 0 marks an unused symbol.
    explicit Huffman(const std::vector<int>& lengths) : m_counts(16, 0), m_symbols(lengths.size()) {
        for (const int length : lengths) {
            ++m_counts[static_cast<std::size_t>(length)];
        }
        // Unused symbols get no slot; counting them would shift the offsets of all real codes.
        m_counts[0] = 0;
        std::vector<int> offsets(16, 0);
        for (std::size_t i = 1; i < 16; ++i) {
            offsets[i] = offsets[i - 1] + m_counts[i - 1];
        }
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            if (lengths[symbol] != 0) {
                m_symbols[static_cast<std::size_t>(offsets[static_cast<std::size_t>(lengths[symbol])]++)] =
                    static_cast<int>(symbol);
            }
        }
    }

    // Lengthens the code bit by bit; first is the lowest code of the current length and index the
    // slot of its symbol. With the lengths 2, 1, 3, 3, the bits 110 reach length 3 with code 6,
    // first 6 and index 2, so slot 2 is returned, symbol 2.
    int decode(BitReader& in) const {
        int code = 0;
        int first = 0;
        int index = 0;
        for (std::size_t length = 1; length < 16; ++length) {
            // Huffman codes arrive with their highest bit first, unlike the numbers
            // BitReader::bits builds, so they are taken one bit at a time.
            code |= static_cast<int>(in.bits(1));
            const int count = m_counts[length];
            if (code - first < count) {
                return m_symbols[static_cast<std::size_t>(index + code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        // Reached when 15 bits match no code, as with a set of lengths that leaves codes
        // unassigned.
        fail("bad Huffman code");
    }

private:
    std::vector<int> m_counts;
    std::vector<int> m_symbols;
};

// Indexed by symbol - 257: the shortest length of each code, to which the extra bits are added.
// Symbol 266 is entry 9, base 13 with one extra bit, so 13 or 14.
constexpr std::array<int, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The same scheme for distances: code 4 has base 5 and one extra bit, so 5 or 6.
constexpr std::array<int, 30> kDistanceBase{1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                            33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                            1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Decodes symbols until the end-of-block symbol 256. Because out holds everything unpacked so far,
// a copy may reach back into earlier blocks.
void inflateBlock(BitReader& in, const Huffman& literals, const Huffman& distances, std::vector<std::uint8_t>& out) {
    for (;;) {
        const int symbol = literals.decode(in);
        if (symbol < 256) {
            out.push_back(static_cast<std::uint8_t>(symbol));
            continue;
        }
        if (symbol == 256) {
            return;
        }
        const auto lengthCode = static_cast<std::size_t>(symbol - 257);
        // The fixed code can produce symbols 286 and 287, which have no entry in the tables.
        if (lengthCode >= kLengthBase.size()) {
            fail("bad length code");
        }
        // The stream's order is length code, its extra bits, distance code, its extra bits; the
        // reads must keep to it.
        const int length = kLengthBase[lengthCode] + static_cast<int>(in.bits(kLengthExtra[lengthCode]));
        const auto distanceCode = static_cast<std::size_t>(distances.decode(in));
        if (distanceCode >= kDistanceBase.size()) {
            fail("bad distance code");
        }
        const auto distance = static_cast<std::size_t>(kDistanceBase[distanceCode] +
                                                       static_cast<int>(in.bits(kDistanceExtra[distanceCode])));
        if (distance > out.size() || distance > 32768) {
            fail("distance beyond the window");
        }
        // Copies byte by byte because the source may overlap what is being written: distance 1
        // with length 5 repeats the last byte five times.
        for (int i = 0; i < length; ++i) {
            out.push_back(out[out.size() - distance]);
        }
    }
}

// Reads a block that brings its own codes: first the code for the code lengths, then with it the
// lengths of both real codes.
void inflateDynamic(BitReader& in, std::vector<std::uint8_t>& out) {
    const auto literalCount = static_cast<std::size_t>(in.bits(5) + 257);
    const auto distanceCount = static_cast<std::size_t>(in.bits(5) + 1);
    const auto lengthCount = static_cast<std::size_t>(in.bits(4) + 4);
    // The 3-bit lengths come in this order and may stop early; the ones not sent stay 0, that is
    // unused.
    static constexpr std::array<std::size_t, 19> kOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::vector<int> lengthLengths(19, 0);
    for (std::size_t i = 0; i < lengthCount; ++i) {
        lengthLengths[kOrder[i]] = static_cast<int>(in.bits(3));
    }
    const Huffman lengthCode(lengthLengths);
    std::vector<int> lengths;
    // Literal and distance lengths form one run, and a repeat may cross from one into the other,
    // so they are split only after the loop.
    while (lengths.size() < literalCount + distanceCount) {
        const int symbol = lengthCode.decode(in);
        if (symbol < 16) {
            lengths.push_back(symbol);
        } else if (symbol == 16) {
            if (lengths.empty()) {
                fail("repeat with nothing before");
            }
            // Repeats the previous length 3 to 6 times.
            lengths.insert(lengths.end(), 3 + in.bits(2), lengths.back());
        } else {
            // Runs of unused symbols: 17 stands for 3 to 10 zeros, 18 for 11 to 138.
            lengths.insert(lengths.end(), symbol == 17 ? 3 + in.bits(3) : 11 + in.bits(7), 0);
        }
    }
    if (lengths.size() != literalCount + distanceCount) {
        // The last repeat can run beyond the announced total.
        fail("code lengths overrun");
    }
    const Huffman literals(std::vector<int>(lengths.begin(), lengths.begin() + static_cast<long>(literalCount)));
    const Huffman distances(std::vector<int>(lengths.begin() + static_cast<long>(literalCount), lengths.end()));
    inflateBlock(in, literals, distances, out);
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 10 the estimate is 20, so b is chosen. The tie order is part of the format; another one would
// give wrong pixels.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

} // namespace

// Unpacks a two-byte header, deflate blocks and a four-byte checksum, hence the minimum of 6. The
// header must name deflate, be a multiple of 31 as a 16-bit number, as 0x789C is, and ask for no
// preset dictionary.
std::vector<std::uint8_t> inflateZlib(const std::vector<std::uint8_t>& stream) {
    if (stream.size() < 6 || (stream[0] & 0x0Fu) != 8 || ((stream[0] << 8) | stream[1]) % 31 != 0 ||
        (stream[1] & 0x20u) != 0) {
        fail("bad zlib header");
    }
    BitReader in(stream, 2);
    std::vector<std::uint8_t> out;
    for (bool last = false; !last;) {
        last = in.bits(1) == 1;
        const unsigned type = in.bits(2);
        if (type == 0) {
            // A stored block's length starts on a byte boundary, and is followed by its complement
            // as a check.
            in.alignToByte();
            const unsigned length = in.bits(16);
            if ((in.bits(16) ^ 0xFFFFu) != length) {
                fail("stored block length check");
            }
            for (unsigned i = 0; i < length; ++i) {
                out.push_back(static_cast<std::uint8_t>(in.bits(8)));
            }
        } else if (type == 1) {
            // The fixed literal code: 8 bits for 0-143, 9 for 144-255, 7 for 256-279 and 8 for
            // 280-287.
            std::vector<int> literal(288, 8);
            std::fill(literal.begin() + 144, literal.begin() + 256, 9);
            std::fill(literal.begin() + 256, literal.begin() + 280, 7);
            inflateBlock(in, Huffman(literal), Huffman(std::vector<int>(30, 5)), out);
        } else if (type == 2) {
            inflateDynamic(in, out);
        } else {
            fail("reserved block type");
        }
    }
    // The last block may end inside a byte; the checksum starts at the next whole one.
    in.alignToByte();
    const std::size_t at = in.bytePosition();
    if (at + 4 != stream.size()) {
        fail("zlib stream does not end with its checksum");
    }
    // Adler-32: a is 1 plus the sum of the bytes, b the sum of the successive values of a, so a
    // must be updated first. Reducing at each step keeps both below 65521.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : out) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    if (bigEndian(&stream[at]) != ((b << 16) | a)) {
        fail("Adler-32 differs");
    }
    return out;
}

// Goes through the chunks up to IEND, then unpacks and unfilters the pixels. Chunks of other types
// are skipped, but only after their CRC has been checked.
PngPicture readPng(const std::string& text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) {
        fail("no PNG signature");
    }
    PngPicture picture;
    std::vector<std::uint8_t> data;
    bool ended = false;
    for (std::size_t at = 8; !ended;) {
        // Length, type and CRC take 12 bytes even when the chunk has no body.
        if (at + 12 > bytes.size()) {
            fail("file ends inside a chunk");
        }
        const std::size_t length = bigEndian(&bytes[at]);
        if (at + 12 + length > bytes.size()) {
            fail("chunk longer than the file");
        }
        const std::string type(bytes.begin() + static_cast<long>(at + 4), bytes.begin() + static_cast<long>(at + 8));
        // The CRC covers the type and the body but not the length field, hence length + 4 bytes
        // from the type on.
        if (crc32(&bytes[at + 4], length + 4) != bigEndian(&bytes[at + 8 + length])) {
            fail("CRC of chunk " + type + " differs");
        }
        const std::uint8_t* body = &bytes[at + 8];
        if (type == "IHDR") {
            picture.width = static_cast<int>(bigEndian(body));
            picture.height = static_cast<int>(bigEndian(body + 4));
            // In order: bit depth, colour type (0 grey, 2 RGB), compression, filter method and
            // interlacing.
            if (body[8] != 8 || (body[9] != 0 && body[9] != 2) || body[10] != 0 || body[11] != 0 || body[12] != 0) {
                fail("not an 8-bit grey or RGB picture without interlacing");
            }
            picture.channels = body[9] == 2 ? 3 : 1;
        } else if (type == "IDAT") {
            // The zlib stream may be cut anywhere between IDAT chunks, so it is joined first and
            // unpacked as a whole.
            data.insert(data.end(), body, body + length);
        } else if (type == "IEND") {
            ended = true;
            if (at + 12 != bytes.size()) {
                fail("bytes after IEND");
            }
        }
        at += 12 + length;
    }
    // Also stops a written size of 0, or one too large for int that has turned negative.
    if (picture.width <= 0 || picture.height <= 0) {
        fail("no IHDR");
    }
    const std::vector<std::uint8_t> raw = inflateZlib(data);
    const auto rowBytes = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.channels);
    const auto bpp = static_cast<std::size_t>(picture.channels);
    // Each row is led by one filter byte: 4 by 2 RGB pixels need (12 + 1) * 2 = 26 bytes.
    if (raw.size() != (rowBytes + 1) * static_cast<std::size_t>(picture.height)) {
        fail("image data of the wrong size");
    }
    picture.pixels.resize(rowBytes * static_cast<std::size_t>(picture.height));
    // Rows go top to bottom and bytes left to right, because the filters predict from pixels
    // already restored, not from the filtered data.
    for (std::size_t y = 0; y < static_cast<std::size_t>(picture.height); ++y) {
        const std::uint8_t filter = raw[y * (rowBytes + 1)];
        const std::uint8_t* in = &raw[y * (rowBytes + 1) + 1];
        std::uint8_t* row = &picture.pixels[y * rowBytes];
        const std::uint8_t* above = y > 0 ? row - rowBytes : nullptr;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // The same channel of the pixel to the left, above, and above left; neighbours outside
            // the picture count as 0.
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = above != nullptr ? above[i] : 0;
            const int c = above != nullptr && i >= bpp ? above[i - bpp] : 0;
            int predicted = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                // Added as int, so the sum keeps its ninth bit: 200 and 100 average to 150.
                predicted = (a + b) / 2;
                break;
            case 4:
                predicted = paeth(a, b, c);
                break;
            default:
                fail("bad filter type");
            }
            // The sum is meant to wrap at 256: 250 plus a prediction of 10 gives 4.
            row[i] = static_cast<std::uint8_t>(in[i] + predicted);
        }
    }
    return picture;
}

} // namespace testsupport
