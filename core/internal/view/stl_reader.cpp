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

#include <algorithm>
#include <limits>
#include <optional>

namespace core {

namespace {

// Triangles measured at most for the area of a binary file.
constexpr std::uint64_t kAreaSample = 1 << 20;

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

// Bounds and count; the area of every triangle of an ASCII file, of about a million evenly spaced
// ones of a binary file.
MeshSurvey survey(const MeshInput& input, std::optional<std::uint64_t> count) {
    MeshSurvey survey;
    const std::uint64_t stride = std::max<std::uint64_t>(1, count.value_or(0) / kAreaSample);
    float min[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::max()};
    float max[3] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                    std::numeric_limits<float>::lowest()};
    forEachStlFacet(input, count.has_value(), [&](const float* corners) {
        for (int c = 0; c < 9; c += 3) {
            for (int k = 0; k < 3; ++k) {
                min[k] = std::min(min[k], corners[c + k]);
                max[k] = std::max(max[k], corners[c + k]);
            }
        }
        if (survey.triangles++ % stride == 0) {
            survey.area += triangleArea(corners, corners + 3, corners + 6) * static_cast<double>(stride);
        }
        return true;
    });
    if (survey.triangles > 0) {
        survey.bounds.add(min[0], min[1], min[2]);
        survey.bounds.add(max[0], max[1], max[2]);
    }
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
    const MeshSurvey surveyed = survey(input, count);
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
