// A mesh kept as the file has it.
#include "core/internal/view/exact_mesh.h"

#include "core/internal/view/crease_normals.h"

#include "core/internal/view/view_normals.h"

#include <algorithm>

namespace core {

// Gathers a mesh as flat arrays, three floats a vertex and three numbers a triangle, and turns it
// into a finished view mesh. addVertex and addTriangle refuse what exceeds the limits set here;
// finish then moves the mesh out into finishExactMesh, which settles normals and texture
// coordinates, so it comes last.
ExactMesh::ExactMesh(std::uint64_t budget) : m_budget(budget), m_vertexLimit(vertexLimitFor(budget)) {}

// A budget of 1000 is raised to 16384 and gives 65536 vertices; the upper bound gives 2^32 - 4, so
// a vertex number still fits 32 bits.
std::uint64_t ExactMesh::vertexLimitFor(std::uint64_t budget) noexcept {
    // Vertex numbers are 32-bit.
    return std::clamp<std::uint64_t>(budget, std::uint64_t{1} << 14, (std::uint64_t{1} << 30) - 1) * 4;
}

bool ExactMesh::addVertex(const float* p, const float* normal, const float* uv) {
    if (vertexCount() >= m_vertexLimit) {
        return false;
    }
    m_mesh.positions.insert(m_mesh.positions.end(), p, p + 3);
    if (normal != nullptr) {
        m_mesh.normals.insert(m_mesh.normals.end(), normal, normal + 3);
    }
    if (uv != nullptr) {
        m_mesh.uvs.insert(m_mesh.uvs.end(), uv, uv + 2);
    }
    return true;
}

bool ExactMesh::addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (triangleCount() >= m_budget) {
        return false;
    }
    m_mesh.indices.push_back(a);
    m_mesh.indices.push_back(b);
    m_mesh.indices.push_back(c);
    return true;
}

void ExactMesh::reserve(std::uint64_t vertices, std::uint64_t triangles) {
    m_mesh.positions.reserve(3 * std::min(vertices, m_vertexLimit));
    m_mesh.indices.reserve(3 * std::min(triangles, m_budget));
}

ViewMesh ExactMesh::finish(bool fileNormals) && {
    return finishExactMesh(std::move(m_mesh), fileNormals);
}

ViewMesh finishExactMesh(ViewMesh mesh, bool fileNormals) {
    if (fileNormals && mesh.normals.size() == mesh.positions.size()) {
        makeUnitNormals(mesh.normals, mesh.positions, mesh.indices);
        mesh.fileNormals = true;
    }
    // Must precede computeCreasedNormals, which copies uvs as it splits vertices: 4 vertices need
    // exactly 8 uv floats.
    if (mesh.uvs.size() != mesh.positions.size() / 3 * 2) {
        mesh.uvs.clear();
    }
    if (!mesh.fileNormals) {
        computeCreasedNormals(mesh);
    }
    mesh.fileTriangles = mesh.indices.size() / 3;
    return mesh;
}

} // namespace core
