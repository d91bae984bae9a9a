// PixelNumbers: the pixels of an image that a mesh uses, numbered in row order, one bit a pixel.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace core {

class PixelNumbers {
public:
    explicit PixelNumbers(std::uint64_t pixels);

    // Marks pixel (row * width + column) as used; before number.
    void add(std::uint64_t pixel) noexcept { m_bits[pixel / 64] |= std::uint64_t{1} << (pixel % 64); }

    // Numbers the used pixels; after the last add.
    void number();

    std::uint32_t count() const noexcept { return m_count; }

    // How many used pixels come before pixel (one past the last pixel too): a used one's number.
    std::uint32_t before(std::uint64_t pixel) const noexcept {
        const std::uint64_t word = pixel / 64;
        if (word >= m_bits.size()) {
            return m_count;
        }
        std::uint32_t n = m_blockStarts[word / kBlockWords];
        for (std::uint64_t w = word - word % kBlockWords; w < word; ++w) {
            n += static_cast<std::uint32_t>(std::popcount(m_bits[w]));
        }
        const std::uint64_t below = (std::uint64_t{1} << (pixel % 64)) - 1;
        return n + static_cast<std::uint32_t>(std::popcount(m_bits[word] & below));
    }

    // Calls visit(pixel) for each used pixel of first .. end - 1, in order.
    template <class Visit>
    void forEach(std::uint64_t first, std::uint64_t end, const Visit& visit) const {
        for (std::uint64_t word = first / 64; word * 64 < end; ++word) {
            std::uint64_t bits = m_bits[word];
            while (bits != 0) {
                const std::uint64_t pixel = word * 64 + static_cast<std::uint64_t>(std::countr_zero(bits));
                bits &= bits - 1;
                if (pixel >= first && pixel < end) {
                    visit(pixel);
                }
            }
        }
    }

private:
    static constexpr std::uint64_t kBlockWords = 8;

    std::vector<std::uint64_t> m_bits;
    std::vector<std::uint32_t> m_blockStarts; // used pixels before each block of kBlockWords words
    std::uint32_t m_count = 0;
};

} // namespace core
