// glTF and GLB to the view's mesh: every triangle primitive as its node places it, kept as it is
// within the budget, clustered otherwise. Vertices are read again by number as the triangles need
// them: accessors are arrays.
#include "core/internal/view/exact_mesh.h"
#include "core/internal/view/gltf_document.h"
#include "core/internal/view/mapped_file.h"
#include "core/internal/view/mesh_fault.h"
#include "core/internal/view/mesh_readers.h"
#include "core/internal/view/read_progress.h"
#include "core/internal/view/vertex_clusters.h"
#include "core/internal/view/vertex_window.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace core {

namespace {

// Triangles measured at most for the area, evenly spaced.
constexpr std::uint64_t kAreaSample = 1 << 20;
// Triangles between two releases of the index pages read.
constexpr std::uint64_t kReleaseEvery = 1 << 20;

// Progress of a pass, counted in vertices and corners, reported every 1/256 of them.
class ElementTicker {
public:
    // Starts a new pass as it is built, so a pass over the document needs a ticker of its own. The
    // step is at least 1024 elements: 1000000 elements report every 3906, while 10000 would give
    // 39 and report every 1024.
    ElementTicker(ReadProgress& progress, std::uint64_t elements)
        : m_progress(progress), m_step(std::max<std::uint64_t>(elements / 256, 1024)) {
        m_progress.startPass();
    }
    void add(std::uint64_t elements) {
        m_done += elements;
        // m_next starts at 0, so the first call reports at once. The next mark is set from the
        // count reached and not from the old mark, so a large addition gives one report instead of
        // several in a row.
        if (m_done >= m_next) {
            m_next = m_done + m_step;
            m_progress.at(static_cast<double>(m_done));
        }
    }

private:
    ReadProgress& m_progress;
    std::uint64_t m_step;
    std::uint64_t m_done = 0;
    std::uint64_t m_next = 0;
};

// The length of one pass. It has to agree with what the loops below add to their tickers: 1 for a
// vertex and 3 for a triangle. A part with 100 vertices and 50 triangles counts 250.
std::uint64_t elementsOf(const GltfDocument& document) {
    std::uint64_t elements = 0;
    for (const GltfPart& part : document.parts()) {
        elements += part.positions.count + 3 * part.triangles();
    }
    return elements;
}

// Every kReleaseEvery triangles, gives back the pages of the indices read.
void releaseIndices(const GltfDocument& document, const GltfPart& part, std::uint64_t t) noexcept {
    // t counts from 0, so the first release comes after triangle 1048575 and covers indices 0 to
    // 3145728, the end excluded. An incomplete last stretch is left to the release of the whole
    // part after the loop. A part without indices has nothing to give back here.
    if (part.indices && t % kReleaseEvery == kReleaseEvery - 1) {
        document.release(*part.indices, 3 * (t + 1 - kReleaseEvery), 3 * (t + 1));
    }
}

// Corner k of triangle t as a vertex number within the part, checked against the part's own
// vertices. The message counts triangles from 1 but gives the vertex number as the file has it.
std::uint32_t checkedCorner(const GltfPart& part, std::uint64_t t, int k) {
    const std::uint32_t corner = part.corner(t, k);
    if (corner >= part.positions.count) {
        meshFault(part.name + " triangle " + std::to_string(t + 1) + " refers to vertex " + std::to_string(corner) +
                  ", the primitive has " + std::to_string(part.positions.count));
    }
    return corner;
}

// Vertex i of part: position, normal and texture coordinates, those not wanted left out.
struct PartVertex {
    float position[3];
    float normal[3];
    float uv[2];

    // Members that are not wanted stay uninitialised, so callers must pass nullptr in their place.
    // uvs may be true only for a part that has texture coordinates, as they are read without a
    // test.
    PartVertex(const GltfPart& part, std::uint64_t i, bool normals, bool uvs) {
        part.position(i, position);
        // An infinite or NaN coordinate would spoil the bounds and the area that the size of the
        // clusters is derived from.
        if (!std::isfinite(position[0]) || !std::isfinite(position[1]) || !std::isfinite(position[2])) {
            meshFault(part.name + " vertex " + std::to_string(i + 1) + " has a coordinate that is not a finite number");
        }
        if (normals) {
            part.normal(i, normal);
        }
        if (uvs) {
            part.uvs->read(i, uv);
        }
    }
};

// One pass that copies every vertex and triangle. An empty result means that the vertices do not
// fit and the caller has to cluster; broken data is told by exception instead.
std::optional<ViewMesh> readExact(const MeshInput& input, const GltfDocument& document, std::uint64_t triangles,
                                  std::uint64_t vertices) {
    ExactMesh exact(input.budget);
    // Asked before anything is reserved or a pass is started, so that falling back to clustering
    // costs no reading.
    if (!exact.vertexRoom(vertices)) {
        return std::nullopt;
    }
    exact.reserve(vertices, triangles);
    const bool normals = document.hasNormals();
    const bool uvs = document.hasUvs();
    ElementTicker ticker(input.progress, elementsOf(document));
    for (const GltfPart& part : document.parts()) {
        // Taken before the part's vertices are added: corners count from the part's first vertex,
        // the mesh from the first of all. With 100 vertices already there, corner 5 of this part
        // becomes 105.
        const auto base = static_cast<std::uint32_t>(exact.vertexCount());
        for (std::uint64_t i = 0; i < part.positions.count; ++i) {
            const PartVertex v(part, i, normals, uvs);
            exact.addVertex(v.position, normals ? v.normal : nullptr, uvs ? v.uv : nullptr);
            ticker.add(1);
        }
        for (std::uint64_t t = 0; t < part.triangles(); ++t) {
            exact.addTriangle(base + checkedCorner(part, t, 0), base + checkedCorner(part, t, 1),
                              base + checkedCorner(part, t, 2));
            ticker.add(3);
        }
        document.release(part);
    }
    return std::move(exact).finish(normals);
}

// The first of the two clustering passes: the bounds of all vertices and an estimate of the
// surface, from which readClustered gets its cell size. It goes through every corner, measured or
// not, so a wrong index is reported here.
MeshSurvey survey(const MeshInput& input, const GltfDocument& document, std::uint64_t triangles) {
    MeshSurvey survey;
    survey.triangles = triangles;
    // 4194304 triangles give a stride of 4: every fourth is measured and its area counted four
    // times. Below twice kAreaSample the stride is 1 and the area is the full sum.
    const std::uint64_t stride = std::max<std::uint64_t>(1, triangles / kAreaSample);
    ElementTicker ticker(input.progress, elementsOf(document));
    for (const GltfPart& part : document.parts()) {
        for (std::uint64_t i = 0; i < part.positions.count; ++i) {
            const PartVertex v(part, i, false, false);
            survey.bounds.add(v.position[0], v.position[1], v.position[2]);
            ticker.add(1);
            // Gives the pages back while the loop runs, so that a large part does not stay in
            // memory as a whole.
            if (i % kReleaseEvery == kReleaseEvery - 1) {
                document.release(part.positions, i + 1 - kReleaseEvery, i + 1);
            }
        }
        document.release(part.positions, 0, part.positions.count);
        VertexWindow window;
        for (std::uint64_t t = 0; t < part.triangles(); ++t) {
            const std::uint32_t a = checkedCorner(part, t, 0);
            const std::uint32_t b = checkedCorner(part, t, 1);
            const std::uint32_t c = checkedCorner(part, t, 2);
            // t starts at 0 in every part, so even a part with fewer triangles than the stride has
            // its first one measured.
            if (t % stride == 0) {
                float pa[3], pb[3], pc[3];
                part.position(a, pa);
                part.position(b, pb);
                part.position(c, pc);
                survey.area += triangleArea(pa, pb, pc) * static_cast<double>(stride);
                // Positions are read for measured triangles alone, so the window hears of these
                // and not of the others. Their lowest vertex is enough, as pages are given back
                // from the start of the array up to a limit.
                window.use(std::min({a, b, c}));
            }
            ticker.add(3);
            releaseIndices(document, part, t);
            window.triangleDone([&](std::uint64_t below) { document.release(part.positions, 0, below); });
        }
        document.release(part);
    }
    return survey;
}

// The second pass. It cannot start before survey is done, because the clusters need the bounds and
// the cell size from the beginning.
ViewMesh readClustered(const MeshInput& input, const GltfDocument& document, std::uint64_t triangles) {
    const MeshSurvey surveyed = survey(input, document, triangles);
    const bool normals = document.hasNormals();
    const bool uvs = document.hasUvs();
    VertexClusters clusters(surveyed.bounds, clusterCellFor(surveyed, input.budget), {normals, uvs}, input.budget);
    ElementTicker ticker(input.progress, elementsOf(document));
    std::uint64_t base = 0; // of the part's vertices among all parts'
    for (const GltfPart& part : document.parts()) {
        for (std::uint64_t i = 0; i < part.positions.count; ++i) {
            const PartVertex v(part, i, normals, uvs);
            clusters.add(v.position, normals ? v.normal : nullptr, uvs ? v.uv : nullptr);
            clusters.settle();
            ticker.add(1);
        }
        // The clusters number vertices through all parts, so base is taken off again to find the
        // vertex in this part. It is captured by value, with the value it has for this part.
        const auto positionOf = [&part, base](std::uint64_t vertex, float* p) { part.position(vertex - base, p); };
        VertexWindow window;
        const auto clusterOf = [&](std::uint64_t t, int k) {
            const std::uint32_t corner = part.corner(t, k);
            window.use(corner);
            return clusters.clusterOf(base + corner, positionOf);
        };
        for (std::uint64_t t = 0; t < part.triangles(); ++t) {
            // Separate statements keep the corners in file order, and with it the side the
            // triangle faces; as arguments of one call their order of evaluation would be open.
            const std::uint32_t a = clusterOf(t, 0);
            const std::uint32_t b = clusterOf(t, 1);
            const std::uint32_t c = clusterOf(t, 2);
            clusters.addTriangle(a, b, c);
            clusters.settle();
            ticker.add(3);
            window.triangleDone([&](std::uint64_t below) { document.release(part.positions, 0, below); });
            releaseIndices(document, part, t);
        }
        document.release(part);
        // Moves on only after the part's triangles, whose corners still need the old value.
        base += part.positions.count;
    }
    ViewMesh mesh = std::move(clusters).finish(input.budget);
    // The count in the file, not that of the clustered mesh.
    mesh.fileTriangles = triangles;
    return mesh;
}

// The document's triangles, kept as they are within the budget, clustered otherwise.
ViewMesh readDocument(const MeshInput& input, const GltfDocument& document) {
    std::uint64_t triangles = 0;
    std::uint64_t vertices = 0;
    for (const GltfPart& part : document.parts()) {
        triangles += part.triangles();
        vertices += part.positions.count;
    }
    const auto elements = static_cast<double>(elementsOf(document));
    std::optional<ViewMesh> mesh;
    // Few enough triangles are not sufficient: readExact can still decline because of the
    // vertices, and the test below then takes the clustered way.
    if (triangles <= input.budget) {
        input.progress.plan(elements);
        mesh = readExact(input, document, triangles, vertices);
    }
    if (!mesh) {
        // Twice the elements, as survey and the clustering each go over all of them. This replaces
        // the plan made for the exact way if that one declined.
        input.progress.plan(2 * elements);
        mesh = readClustered(input, document, triangles);
    }
    mesh->texture = document.picture();
    // Moves the mesh out of the optional; returning *mesh alone would copy it.
    return std::move(*mesh);
}

} // namespace

ViewMesh readGltfMesh(const MeshInput& input, bool binary) {
    const GltfDocument document(input.path, input.file, binary);
    try {
        ViewMesh mesh = readDocument(input, document);
        // Checked after the last read and before the mesh is handed out, so that a mesh mixed from
        // old and new bytes is not returned.
        document.checkBuffersUnchanged();
        return mesh;
    } catch (const MeshFault&) {
        // Bytes that changed under the reader are no fault of the file.
        document.checkBuffersUnchanged();
        // Reached when the check found no change: the fault is then the file's own and goes on as
        // it was.
        throw;
    }
}

} // namespace core
