// STL to the view's mesh: a triangle soup whose corners with the same bits become one vertex, so
// that the mesh has smooth normals; clustered as it streams when over the budget.
#include "core/internal/view/exact_mesh.h"
#include "core/internal/view/mapped_file.h"
#include "core/internal/view/mesh_fault.h"
#include "core/internal/view/mesh_readers.h"
#include "core/internal/view/position_weld.h"
#include "core/internal/view/read_progress.h"
#include "core/internal/view/stl_facets.h"
#include "core/internal/view/vertex_clusters.h"

#include <limits>
#include <optional>

namespace core {

namespace {

// The welded mesh, or nothing when it has more triangles than the budget.
std::optional<ViewMesh> readExact(const MeshInput& input, bool binary, std::uint64_t triangles) {
    ExactMesh exact(input.budget);
    exact.reserve(triangles / 2, triangles);
    PositionWeld weld;
    bool within = forEachStlFacet(input, binary, [&](const float* corners) {
        std::uint32_t index[3];
        for (int k = 0; k < 3; ++k) {
            const float* p = corners + 3 * k;
            index[k] = weld.find(p, exact.positions());
            if (index[k] == PositionWeld::kNew) {
                index[k] = static_cast<std::uint32_t>(exact.vertexCount());
                if (!exact.addVertex(p)) {
                    return false;
                }
            }
        }
        return exact.addTriangle(index[0], index[1], index[2]);
    });
    if (!within) {
        return std::nullopt;
    }
    return std::move(exact).finish(false);
}

MeshSurvey survey(const MeshInput& input, bool binary) {
    MeshSurvey survey;
    forEachStlFacet(input, binary, [&survey](const float* corners) {
        for (int k = 0; k < 3; ++k) {
            survey.bounds.add(corners[3 * k], corners[3 * k + 1], corners[3 * k + 2]);
        }
        survey.area += triangleArea(corners, corners + 3, corners + 6);
        ++survey.triangles;
        return true;
    });
    return survey;
}

} // namespace

ViewMesh readStlMesh(const MeshInput& input) {
    const std::optional<std::uint64_t> count = binaryStlTriangles(input.file.bytes());
    const bool binary = count.has_value();
    const auto size = static_cast<double>(input.file.size());
    // An ASCII file's count is known only at its end: it is read as it is until over the budget.
    if (!binary || *count <= input.budget) {
        input.progress.plan(size);
        if (std::optional<ViewMesh> mesh = readExact(input, binary, count.value_or(0))) {
            return std::move(*mesh);
        }
    }
    input.progress.plan(input.progress.done() + 2 * size);
    const MeshSurvey surveyed = survey(input, binary);
    VertexClusters clusters(surveyed.bounds, clusterCellFor(surveyed, input.budget), {}, input.budget);
    forEachStlFacet(input, binary, [&clusters](const float* corners) {
        const std::uint32_t a = clusters.add(corners);
        const std::uint32_t b = clusters.add(corners + 3);
        const std::uint32_t c = clusters.add(corners + 6);
        clusters.addTriangle(a, b, c);
        clusters.settle();
        return true;
    });
    ViewMesh mesh = std::move(clusters).finish(input.budget);
    mesh.fileTriangles = surveyed.triangles;
    return mesh;
}

} // namespace core
