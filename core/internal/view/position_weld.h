// Positions with the same bits made one vertex: STL repeats each corner in every triangle.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace core {

class PositionWeld {
public:
    static constexpr std::uint32_t kNew = ~std::uint32_t{0};

    // The vertex already at p's bits among positions (x, y, z per vertex), or kNew after noting
    // that the next vertex, positions.size() / 3, will be there.
    std::uint32_t find(const float* p, const std::vector<float>& positions) {
        const auto next = static_cast<std::uint32_t>(positions.size() / 3);
        if (2 * (std::size_t{next} + 1) > m_slots.size()) {
            grow(positions);
        }
        for (std::size_t i = slotOf(p);; i = (i + 1) & m_mask) {
            const std::uint32_t slot = m_slots[i];
            if (slot == 0) {
                m_slots[i] = next + 1;
                return kNew;
            }
            if (std::memcmp(&positions[3 * std::size_t{slot - 1}], p, 3 * sizeof(float)) == 0) {
                return slot - 1;
            }
        }
    }

private:
    std::size_t slotOf(const float* p) const noexcept {
        std::uint32_t bits[3];
        std::memcpy(bits, p, sizeof bits);
        std::uint64_t h = bits[0] * 0x9E3779B97F4A7C15u;
        h = (h ^ bits[1]) * 0xC2B2AE3D27D4EB4Fu;
        h = (h ^ bits[2]) * 0x165667B19E3779F9u;
        return static_cast<std::size_t>(h ^ (h >> 31)) & m_mask;
    }
    void grow(const std::vector<float>& positions) {
        m_slots.assign(std::max<std::size_t>(1024, 2 * m_slots.size()), 0);
        m_mask = m_slots.size() - 1;
        for (std::size_t v = 0; v < positions.size() / 3; ++v) {
            std::size_t i = slotOf(&positions[3 * v]);
            while (m_slots[i] != 0) {
                i = (i + 1) & m_mask;
            }
            m_slots[i] = static_cast<std::uint32_t>(v + 1);
        }
    }

    std::vector<std::uint32_t> m_slots; // 1 + the vertex there, 0 for none
    std::size_t m_mask = 0;
};

} // namespace core
