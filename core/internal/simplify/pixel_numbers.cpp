// PixelNumbers: a count of the used pixels before every block of words, so that a number takes
// at most a block's popcounts.
#include "core/internal/simplify/pixel_numbers.h"

namespace core {

PixelNumbers::PixelNumbers(std::uint64_t pixels) : m_bits((pixels + 63) / 64, 0) {}

void PixelNumbers::number() {
    m_blockStarts.assign((m_bits.size() + kBlockWords - 1) / kBlockWords, 0);
    std::uint32_t n = 0;
    for (std::size_t w = 0; w < m_bits.size(); ++w) {
        if (w % kBlockWords == 0) {
            m_blockStarts[w / kBlockWords] = n;
        }
        n += static_cast<std::uint32_t>(std::popcount(m_bits[w]));
    }
    m_count = n;
}

} // namespace core
