// The surface area of a text file's mesh, estimated in one pass without keeping its vertices:
// the positions of evenly spaced blocks of vertices are kept (at most about two million), and
// the polygons whose corners all lie in them are measured.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace core {

class AreaSample {
public:
    // The next vertex of the file.
    void addVertex(const float* p);
    std::uint64_t vertexCount() const noexcept { return m_vertices; }
    // Whether vertex (a number below vertexCount()) is kept.
    bool keeps(std::uint64_t vertex) const noexcept { return position(vertex) != nullptr; }
    // Measures the polygon of these corners (its triangles fanned from the first) when all of them
    // are kept.
    void addPolygon(std::span<const std::uint32_t> corners) noexcept;
    // The estimated area of a mesh of count polygons; 0 when none was measured.
    double area(std::uint64_t count) const noexcept;

private:
    const float* position(std::uint64_t vertex) const noexcept;

    std::vector<std::vector<float>> m_blocks; // block number / m_stride -> positions, or empty
    std::uint64_t m_stride = 1;               // every m_stride-th block is kept
    std::uint64_t m_vertices = 0;
    std::size_t m_kept = 0; // blocks kept
    double m_area = 0.0;
    std::uint64_t m_measured = 0;
};

} // namespace core
