// A surface area estimated from evenly spaced blocks of vertices.
#include "core/internal/view/area_sample.h"

#include "core/internal/view/mesh_survey.h"

namespace core {

namespace {

constexpr unsigned kBlockBits = 16; // a block holds 65536 vertices: rows of a grid are seldom wider
// At most 32 * 65536 = 2097152 positions of 12 bytes each stay in memory.
constexpr std::size_t kMaxBlocks = 32;

} // namespace

void AreaSample::addVertex(const float* p) {
    const std::uint64_t block = m_vertices++ >> kBlockBits;
    if (block % m_stride != 0) {
        return;
    }
    const auto slot = static_cast<std::size_t>(block / m_stride);
    if (slot >= m_blocks.size()) {
        // When block 32 arrives at stride 1, all 32 places are taken: blocks 0, 2, ... 30 move to
        // slots 0 to 15, the stride becomes 2 and block 32 goes to slot 16.
        if (m_kept == kMaxBlocks) {
            // Keep every other block from now on.
            for (std::size_t i = 0; i < m_blocks.size(); ++i) {
                if (i % 2 == 0) {
                    if (i > 0) {
                        m_blocks[i / 2] = std::move(m_blocks[i]);
                    }
                } else {
                    m_kept -= m_blocks[i].empty() ? 0 : 1;
                }
            }
            m_blocks.resize((m_blocks.size() + 1) / 2);
            m_stride *= 2;
            // The block passed the test for the old stride and has to pass the one for the doubled
            // stride too.
            if (block % m_stride != 0) {
                return;
            }
        }
        m_blocks.resize(static_cast<std::size_t>(block / m_stride) + 1);
        ++m_kept;
    }
    std::vector<float>& positions = m_blocks[static_cast<std::size_t>(block / m_stride)];
    positions.insert(positions.end(), p, p + 3);
}

const float* AreaSample::position(std::uint64_t vertex) const noexcept {
    const std::uint64_t block = vertex >> kBlockBits;
    if (vertex >= m_vertices || block % m_stride != 0 || block / m_stride >= m_blocks.size()) {
        return nullptr;
    }
    const std::vector<float>& positions = m_blocks[static_cast<std::size_t>(block / m_stride)];
    // Vertex 131077 is number 5 of block 2, so its floats start at 15.
    const std::uint64_t at = 3 * (vertex & ((std::uint64_t{1} << kBlockBits) - 1));
    return at + 3 <= positions.size() ? positions.data() + at : nullptr;
}

void AreaSample::addPolygon(std::span<const std::uint32_t> corners) noexcept {
    // The corners are all checked before anything is added, so that a polygon counts whole or not
    // at all.
    for (const std::uint32_t corner : corners) {
        if (position(corner) == nullptr) {
            return;
        }
    }
    for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
        m_area += triangleArea(position(corners[0]), position(corners[i]), position(corners[i + 1]));
    }
    ++m_measured;
}

double AreaSample::area(std::uint64_t count) const noexcept {
    // The mean area of the measured polygons times count: 3 polygons of total area 6 and a count
    // of 100 give 200.
    return m_measured == 0 ? 0.0 : m_area / static_cast<double>(m_measured) * static_cast<double>(count);
}

} // namespace core
