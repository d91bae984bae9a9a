// PLY to the view's mesh: as it is within the budget, clustered as it streams otherwise. A binary
// file's vertices are read again by number as the faces need them; an ASCII file's clusters are
// remembered vertex by vertex.
#include "core/internal/view/area_sample.h"
#include "core/internal/view/exact_mesh.h"
#include "core/internal/view/mapped_file.h"
#include "core/internal/view/mesh_readers.h"
#include "core/internal/view/picture_beside.h"
#include "core/internal/view/ply_body.h"
#include "core/internal/view/read_progress.h"
#include "core/internal/view/vertex_clusters.h"
#include "core/internal/view/vertex_window.h"

#include <algorithm>
#include <optional>

namespace core {

namespace {

// Faces measured at most for the area of a binary file, evenly spaced.
constexpr std::uint64_t kAreaSample = 1 << 20;

std::size_t uvAt(const PlyBody& body) noexcept {
    return body.hasNormals() ? 6 : 3;
}

std::optional<ViewMesh> readExact(const MeshInput& input, const PlyBody& body) {
    ExactMesh exact(input.budget);
    if (!exact.vertexRoom(body.vertexCount())) {
        return std::nullopt;
    }
    // Counts the file cannot hold are found out as it is read; the room made for them is no more
    // than its bytes could hold.
    const std::uint64_t most = input.file.size() / 4;
    exact.reserve(std::min(body.vertexCount(), most), std::min(body.faceCount(), most));
    PassTicker ticker(input.progress, input.file);
    const bool within = body.read(
        ticker,
        [&](const float* v) {
            return exact.addVertex(v, body.hasNormals() ? v + 3 : nullptr, body.hasUvs() ? v + uvAt(body) : nullptr);
        },
        [&](const std::uint32_t* corners, std::size_t count) {
            for (std::size_t i = 1; i + 1 < count; ++i) {
                if (!exact.addTriangle(corners[0], corners[i], corners[i + 1])) {
                    return false;
                }
            }
            return true;
        });
    if (!within) {
        return std::nullopt;
    }
    return std::move(exact).finish(body.hasNormals());
}

MeshSurvey survey(const MeshInput& input, const PlyBody& body) {
    MeshSurvey survey;
    AreaSample sample; // for vertices that cannot be read again
    const bool fixed = body.vertexAtFixedPlace();
    const std::uint64_t stride = std::max<std::uint64_t>(1, body.faceCount() / kAreaSample);
    std::uint64_t face = 0;
    VertexWindow window; // of the vertices read again for the area
    PassTicker ticker(input.progress, input.file);
    body.read(
        ticker,
        [&](const float* v) {
            survey.bounds.add(v[0], v[1], v[2]);
            if (!fixed) {
                sample.addVertex(v);
            }
            return true;
        },
        [&](const std::uint32_t* corners, std::size_t count) {
            survey.triangles += count - 2;
            if (!fixed) {
                sample.addPolygon({corners, count});
            } else if (face % stride == 0) {
                float a[3], b[3], c[3];
                body.positionAt(corners[0], a);
                window.use(corners[0]);
                for (std::size_t i = 1; i + 1 < count; ++i) {
                    body.positionAt(corners[i], b);
                    body.positionAt(corners[i + 1], c);
                    survey.area += triangleArea(a, b, c);
                }
            }
            ++face;
            window.triangleDone([&](std::uint64_t below) { body.releaseVertices(input.file, below); });
            return true;
        });
    survey.area = fixed ? survey.area * static_cast<double>(stride) : sample.area(body.faceCount());
    return survey;
}

ViewMesh readClustered(const MeshInput& input, const PlyBody& body) {
    const MeshSurvey surveyed = survey(input, body);
    VertexClusters clusters(surveyed.bounds, clusterCellFor(surveyed, input.budget), {body.hasNormals(), body.hasUvs()},
                            input.budget);
    const bool fixed = body.vertexAtFixedPlace();
    const auto positionAt = [&body](std::uint64_t vertex, float* p) { body.positionAt(vertex, p); };
    VertexWindow window;
    PassTicker ticker(input.progress, input.file);
    body.read(
        ticker,
        [&](const float* v) {
            const float* normal = body.hasNormals() ? v + 3 : nullptr;
            const float* uv = body.hasUvs() ? v + uvAt(body) : nullptr;
            if (fixed) {
                clusters.add(v, normal, uv);
            } else {
                clusters.addStored(v, normal, uv);
            }
            clusters.settle();
            return true;
        },
        [&](const std::uint32_t* corners, std::size_t count) {
            const auto clusterOf = [&](std::uint32_t vertex) {
                window.use(vertex);
                return fixed ? clusters.clusterOf(vertex, positionAt) : clusters.storedCluster(vertex);
            };
            const std::uint32_t first = clusterOf(corners[0]);
            std::uint32_t previous = clusterOf(corners[1]);
            for (std::size_t i = 2; i < count; ++i) {
                const std::uint32_t next = clusterOf(corners[i]);
                clusters.addTriangle(first, previous, next);
                previous = next;
            }
            clusters.settle();
            window.triangleDone([&](std::uint64_t below) { body.releaseVertices(input.file, below); });
            return true;
        });
    ViewMesh mesh = std::move(clusters).finish(input.budget);
    mesh.fileTriangles = surveyed.triangles;
    return mesh;
}

} // namespace

ViewMesh readPlyMesh(const MeshInput& input) {
    const std::string_view bytes = input.file.bytes();
    const PlyBody body(bytes, readPlyHeader(bytes));
    const auto size = static_cast<double>(input.file.size());
    std::optional<ViewMesh> mesh;
    // Faces of more than three corners may take a file within the budget over it.
    if (body.faceCount() <= input.budget) {
        input.progress.plan(size);
        mesh = readExact(input, body);
    }
    if (!mesh) {
        input.progress.plan(input.progress.done() + 2 * size);
        mesh = readClustered(input, body);
    }
    mesh->texture = pictureBeside(input.path, body.textureFile());
    return std::move(*mesh);
}

} // namespace core
