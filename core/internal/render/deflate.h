// A zlib stream written with the standard library alone: LZ77 over a 32 KiB window with hash
// chains, the matches and literals coded with deflate's fixed Huffman codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace core::render {

// Takes bytes in pieces of any size and hands out the zlib stream (RFC 1950) of all of them.
class ZlibCompressor {
public:
    ZlibCompressor();

    void add(const std::uint8_t* data, std::size_t size);
    // The whole stream: header, deflate blocks, Adler-32 of the bytes. The compressor is spent.
    std::string finish();

private:
    void compressPending(bool last);
    void putBits(std::uint32_t bits, int count);
    void putSymbol(unsigned symbol);
    void putMatch(unsigned length, unsigned distance);

    std::vector<std::uint8_t> m_input; // the window kept from before, then bytes not yet compressed
    std::size_t m_history = 0;         // bytes at the start of m_input already compressed
    std::vector<std::int32_t> m_head;  // the latest position of each hash in m_input, or -1
    std::vector<std::int32_t> m_prev;  // the position before it with the same hash, or -1
    std::string m_out;
    std::uint64_t m_bitBuffer = 0;
    int m_bitCount = 0;
    std::uint32_t m_adlerA = 1;
    std::uint32_t m_adlerB = 0;
};

} // namespace core::render
