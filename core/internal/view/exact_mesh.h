// A mesh kept as the file has it, for a file within the triangle budget: its vertices as the file
// numbers them, its triangles as they are.
#pragma once

#include "core/view_mesh.h"

#include <cstdint>

namespace core {

class ExactMesh {
public:
    // At most budget triangles, and vertices up to four times that (a file with many more than
    // its triangles need is clustered instead, which keeps only the vertices in use).
    explicit ExactMesh(std::uint64_t budget);
    static std::uint64_t vertexLimitFor(std::uint64_t budget) noexcept;

    std::uint64_t vertexCount() const noexcept { return m_mesh.positions.size() / 3; }
    const std::vector<float>& positions() const noexcept { return m_mesh.positions; }
    std::uint64_t triangleCount() const noexcept { return m_mesh.indices.size() / 3; }
    // Whether count vertices fit the limit.
    bool vertexRoom(std::uint64_t count) const noexcept { return count <= m_vertexLimit; }

    // Adds a vertex with its normal and texture coordinates when not null (v = 0 at the top); false
    // when there are too many vertices.
    bool addVertex(const float* p, const float* normal = nullptr, const float* uv = nullptr);
    // Adds a triangle of vertex numbers the caller has checked; false when it is over the budget.
    bool addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    void reserve(std::uint64_t vertices, std::uint64_t triangles);

    // The mesh: the file's normals brought to unit length, or area-weighted ones when it has none.
    ViewMesh finish(bool fileNormals) &&;

private:
    ViewMesh m_mesh;
    std::uint64_t m_budget;
    std::uint64_t m_vertexLimit;
};

// A mesh read as it is, finished: the file's normals brought to unit length when fileNormals (and
// there is one for each vertex), area-weighted ones otherwise; texture coordinates kept when there
// are some for each vertex; fileTriangles set.
ViewMesh finishExactMesh(ViewMesh mesh, bool fileNormals);

} // namespace core
