// A zlib stream of fixed-Huffman deflate blocks.
#include "core/internal/render/deflate.h"

#include <algorithm>
#include <array>

namespace core::render {

namespace {

// Turns bytes arriving in pieces into one zlib stream. The add method updates the Adler-32 sums
// and gathers bytes in m_input; each time a full chunk is pending, compressPending writes it as
// one block and keeps the last 32 KiB as history for the next. Within a block, hash chains find
// earlier copies, and putMatch or putSymbol sends codes through putBits, which holds unfinished
// bits across block borders. The finish method must come last: it writes the final block, pads to
// a whole byte and appends the checksum.
constexpr std::size_t kWindow = 32768;
constexpr std::size_t kChunk = std::size_t{1} << 20; // bytes compressed at a time, one block each
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 258;
constexpr int kHashBits = 15;
constexpr int kMaxChain = 48; // candidates tried for each match
constexpr unsigned kEndOfBlock = 256;
constexpr std::uint32_t kAdlerBase = 65521;
// So many bytes can be summed before the 32-bit sums must be reduced; a longer run could overflow
// the second sum.
constexpr std::size_t kAdlerRun = 5552;

// Match lengths 3..258 and distances 1..32768: the first value of each code and its extra bits.
constexpr std::array<unsigned, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Length 258 has its own last code without extra bits, although code 27 (base 227, 5 extra bits)
// would also reach it.
constexpr std::array<int, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<unsigned, 30> kDistanceBase{1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                 33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Huffman codes go out from their first bit, the stream from each byte's lowest: reversed.
constexpr std::uint32_t reversed(std::uint32_t code, int bits) {
    std::uint32_t out = 0;
    for (int i = 0; i < bits; ++i) {
        // The lowest bit of code enters first and ends up highest: 110 in 3 bits becomes 011.
        out = (out << 1) | ((code >> i) & 1u);
    }
    return out;
}

struct FixedCode {
    std::uint32_t bits = 0;
    int count = 0;
};

// The fixed literal/length code: 0-143 in 8 bits, 144-255 in 9, 256-279 in 7, 280-287 in 8.
constexpr std::array<FixedCode, 288> fixedCodes() {
    std::array<FixedCode, 288> codes{};
    for (std::uint32_t symbol = 0; symbol < 288; ++symbol) {
        FixedCode& code = codes[symbol];
        if (symbol < 144) {
            // Symbol 65 has code 0x30 + 65 = 0x71, stored reversed as 0x8E.
            code = {reversed(0x30 + symbol, 8), 8};
        } else if (symbol < 256) {
            code = {reversed(0x190 + symbol - 144, 9), 9};
        } else if (symbol < 280) {
            code = {reversed(symbol - 256, 7), 7};
        } else {
            code = {reversed(0xC0 + symbol - 280, 8), 8};
        }
    }
    return codes;
}
constexpr std::array<FixedCode, 288> kFixedCodes = fixedCodes();

// Three bytes must be readable at p. The top 15 bits of the wrapping product index m_head, which
// has exactly that many slots.
std::uint32_t hashAt(const std::uint8_t* p) noexcept {
    const std::uint32_t key = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
    return (key * 2654435761u) >> (32 - kHashBits);
}

// The index of the last base not above value.
template <std::size_t N>
std::size_t codeOf(const std::array<unsigned, N>& bases, unsigned value) noexcept {
    // The value must not be below the first base, or the subtraction would wrap. Length 20 gives
    // index 12, whose base is 19.
    return static_cast<std::size_t>(std::upper_bound(bases.begin(), bases.end(), value) - bases.begin()) - 1;
}

} // namespace

ZlibCompressor::ZlibCompressor() : m_head(std::size_t{1} << kHashBits, -1) {
    m_out = "\x78\x5E"; // deflate, 32 KiB window, no dictionary
}

void ZlibCompressor::add(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // There is room for at least one byte here, because a chunk is compressed as soon as it
        // fills; so the loop always advances.
        const std::size_t take = std::min(size, kChunk - (m_input.size() - m_history));
        for (std::size_t done = 0; done < take;) {
            const std::size_t run = std::min(take - done, kAdlerRun);
            for (std::size_t i = done; i < done + run; ++i) {
                m_adlerA += data[i];
                m_adlerB += m_adlerA;
            }
            m_adlerA %= kAdlerBase;
            m_adlerB %= kAdlerBase;
            done += run;
        }
        m_input.insert(m_input.end(), data, data + take);
        data += take;
        size -= take;
        if (m_input.size() - m_history == kChunk) {
            compressPending(false);
        }
    }
}

std::string ZlibCompressor::finish() {
    // With nothing pending this still writes a block holding just the end symbol, since the stream
    // needs a block marked as last.
    compressPending(true);
    // Fewer than 8 bits are waiting here; 3 waiting bits get 5 zeros, and none get none. The
    // checksum must start on a byte border.
    putBits(0, (8 - m_bitCount % 8) % 8);
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Highest byte first, unlike the bit stream; for empty input the four bytes are 0, 0, 0,
        // 1.
        m_out += static_cast<char>((((m_adlerB << 16) | m_adlerA) >> shift) & 0xFFu);
    }
    return std::move(m_out);
}

// Bits above count must be zero, or they would spill into the value written next. At most 7 bits
// wait between calls, so the 64-bit buffer has ample room.
void ZlibCompressor::putBits(std::uint32_t bits, int count) {
    m_bitBuffer |= std::uint64_t{bits} << m_bitCount;
    m_bitCount += count;
    while (m_bitCount >= 8) {
        m_out += static_cast<char>(m_bitBuffer & 0xFFu);
        m_bitBuffer >>= 8;
        m_bitCount -= 8;
    }
}

void ZlibCompressor::putSymbol(unsigned symbol) {
    putBits(kFixedCodes[symbol].bits, kFixedCodes[symbol].count);
}

// Length 20 at distance 100 goes out as symbol 269 with 2 extra bits holding 1, then distance code
// 13 with 5 extra bits holding 3. Extra bits are plain numbers and are not reversed.
void ZlibCompressor::putMatch(unsigned length, unsigned distance) {
    const std::size_t lengthCode = codeOf(kLengthBase, length);
    putSymbol(257 + static_cast<unsigned>(lengthCode));
    putBits(length - kLengthBase[lengthCode], kLengthExtra[lengthCode]);
    const std::size_t distanceCode = codeOf(kDistanceBase, distance);
    putBits(reversed(static_cast<std::uint32_t>(distanceCode), 5), 5);
    putBits(distance - kDistanceBase[distanceCode], kDistanceExtra[distanceCode]);
}

// One fixed block of the pending bytes; matches reach back into the window kept before them and
// end with the bytes at hand.
void ZlibCompressor::compressPending(bool last) {
    putBits(last ? 1u : 0u, 1);
    putBits(1, 2); // fixed Huffman codes
    const std::uint8_t* bytes = m_input.data();
    const std::size_t end = m_input.size();
    // Positions count from the start of m_input, which moved when the last block dropped old
    // bytes, so the chains are built anew.
    std::fill(m_head.begin(), m_head.end(), -1);
    m_prev.assign(end, -1);
    const auto insert = [&](std::size_t at) {
        // The last two positions have too few bytes after them to hash.
        if (at + kMinMatch <= end) {
            const std::uint32_t hash = hashAt(bytes + at);
            m_prev[at] = m_head[hash];
            m_head[hash] = static_cast<std::int32_t>(at);
        }
    };
    for (std::size_t at = 0; at < m_history; ++at) {
        insert(at);
    }
    std::size_t at = m_history;
    while (at < end) {
        unsigned bestLength = 0;
        unsigned bestDistance = 0;
        if (at + kMinMatch <= end) {
            const unsigned limit = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, end - at));
            // The current position is inserted after the search, so a candidate lies strictly
            // before it and the distance is at least 1.
            std::int32_t candidate = m_head[hashAt(bytes + at)];
            for (int tries = 0; candidate >= 0 && tries < kMaxChain; ++tries) {
                const auto from = static_cast<std::size_t>(candidate);
                // Chains run from the latest position to older ones, so all further candidates
                // would be too far as well.
                if (at - from > kWindow) {
                    break;
                }
                // A longer match must agree at this byte too, which rules out most losers cheaply.
                // bestLength is still below limit here, so the read stays within the input.
                if (bytes[from + bestLength] == bytes[at + bestLength]) {
                    unsigned length = 0;
                    // The copy may run into the bytes being matched: "aaaaa" becomes one literal
                    // and a match of length 4 at distance 1. Comparing from the first byte also
                    // weeds out hash collisions.
                    while (length < limit && bytes[from + length] == bytes[at + length]) {
                        ++length;
                    }
                    if (length > bestLength) {
                        bestLength = length;
                        bestDistance = static_cast<unsigned>(at - from);
                        if (length == limit) {
                            break;
                        }
                    }
                }
                candidate = m_prev[from];
            }
        }
        if (bestLength >= kMinMatch) {
            putMatch(bestLength, bestDistance);
            // Positions inside the match are entered too, so that later matches can start there.
            for (std::size_t i = 0; i < bestLength; ++i) {
                insert(at + i);
            }
            at += bestLength;
        } else {
            putSymbol(bytes[at]);
            insert(at);
            ++at;
        }
    }
    putSymbol(kEndOfBlock);
    // What stays is already compressed and serves as match source alone; m_history marks where the
    // new bytes will begin.
    const std::size_t keep = std::min(kWindow, end);
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<long>(end - keep));
    m_history = keep;
}

} // namespace core::render
