// The vertices a pass over triangles has left behind. A file's vertices read again by number stay
// in memory as their pages are read; the triangles of a grid, and of most meshes, use vertices
// that move on through the file, so every so many triangles the pages of the vertices below the
// lowest one lately used are given back. A mesh that goes back to them only reads them again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace core {

class VertexWindow {
public:
    static constexpr std::uint64_t kTriangles = 1 << 20; // between two releases

    // Notes vertex as used by a triangle.
    void use(std::uint64_t vertex) noexcept { m_lowest = std::min(m_lowest, vertex); }
    // Counts a triangle; every kTriangles calls release(below), below the lowest vertex used since
    // the last time.
    template <typename Release>
    void triangleDone(Release&& release) {
        if (++m_triangles % kTriangles == 0) {
            if (m_lowest != std::numeric_limits<std::uint64_t>::max()) {
                release(m_lowest);
            }
            m_lowest = std::numeric_limits<std::uint64_t>::max();
        }
    }

private:
    std::uint64_t m_lowest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t m_triangles = 0;
};

} // namespace core
