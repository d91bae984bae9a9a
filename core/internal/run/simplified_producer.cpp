// SimplifiedProducer: heights in, the greedy simplifier, then the relief's vertices placed as the
// full mesh places them, welded where a full turn or a pole meets, and closed into a solid along
// the border that is left open.
#include "core/internal/run/simplified_producer.h"

#include "core/internal/mesh/mesh_rows.h"
#include "core/internal/mesh/vec3.h"
#include "core/internal/run/stage_sink.h"
#include "core/internal/run/texture_copies.h"
#include "core/internal/simplify/greedy_simplifier.h"
#include "core/internal/simplify/pixel_numbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace core {

namespace {

// joined: for each vertex the vertex whose position it copies (itself when it copies none), for
// copies in texture coordinates to have the normal of the welded mesh; empty when there are none.
void setNormals(std::vector<MeshVertex>& vertices, const std::vector<MeshTriangle>& triangles,
                const std::vector<std::uint32_t>& joined) {
    const auto welded = [&joined](std::uint32_t v) { return joined.empty() ? v : joined[v]; };
    std::vector<Vec3> sums(vertices.size());
    for (const MeshTriangle& t : triangles) {
        const Vec3 n =
            areaNormal(vertices[t.index[0]].position, vertices[t.index[1]].position, vertices[t.index[2]].position);
        for (const std::uint32_t corner : t.index) {
            sums[welded(corner)] += n;
        }
    }
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const Vec3& s = sums[welded(static_cast<std::uint32_t>(i))];
        // Divided rather than scaled by the reciprocal: the normals these meshes have always had.
        const double length = s.length();
        vertices[i].normal = s.hasDirection()
                                 ? TNode{static_cast<float>(s.x / length), static_cast<float>(s.y / length),
                                         static_cast<float>(s.z / length)}
                                 : TNode{0.0f, 0.0f, 1.0f};
    }
}

// Heights of whole pixel values below 65536, each worked out once: a 16-bit raster repeats its
// values millions of times, and the mapping works in extended precision. Others take the
// mapping's own way.
class WholeValueHeights {
public:
    explicit WholeValueHeights(const HeightMapping& mapping)
        : m_mapping(mapping), m_heights(kValues), m_known(kValues) {}

    void heightsOf(const double* values, float* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const double v = values[i];
            if (v >= 0.0 && v < static_cast<double>(kValues)) { // not for NaN either
                const auto k = static_cast<std::uint32_t>(v);
                if (static_cast<double>(k) == v) {
                    if (m_known[k] == 0) {
                        m_heights[k] = m_mapping.heightOf(v);
                        m_known[k] = 1;
                    }
                    out[i] = m_heights[k];
                    continue;
                }
            }
            out[i] = m_mapping.heightOf(v);
        }
    }

private:
    static constexpr std::size_t kValues = 65536;
    const HeightMapping& m_mapping;
    std::vector<float> m_heights;
    std::vector<char> m_known;
};

} // namespace

SimplifiedProducer::SimplifiedProducer(HeightRows& image, MeshPlan& plan, const GenerationParams& params)
    : m_image(image), m_plan(plan), m_params(params) {}

void SimplifiedProducer::produce(ChunkWriter& out) {
    const MeshLayout& layout = m_plan.layout();
    const MeshShape& shape = layout.shape();
    const std::int32_t w = shape.width, h = shape.height;
    const auto width = static_cast<std::size_t>(w);

    // The heights are read by the simplifier a band of tiles at a time, and only its mesh stays.
    std::vector<double> values(width);
    WholeValueHeights heightsOf(m_plan.grid().heights);
    ReliefField field(m_plan.grid(), w, h, shape.periodic, shape.poles);
    SimplifyGoal goal;
    goal.maxError = m_params.Mesh.maxError;
    goal.maxTriangles = m_params.Mesh.maxTriangles;
    goal.fileTriangles = [base = shape.base](std::uint64_t relief, std::uint64_t border) {
        return solidTriangles(base, relief, border);
    };
    SimplifiedRelief simplified = simplifyRelief(
        field,
        [&](std::int32_t y, float* heights) {
            m_image.readRow(y, values.data());
            heightsOf.heightsOf(values.data(), heights, width);
        },
        goal);

    // Each mesh point's pixel, a whole pole row being one, numbered in row order as the full mesh
    // numbers its vertices.
    auto pixelOf = [&](const GridPoint& p) -> std::uint64_t {
        const std::int32_t row = h - 1 - p.y;
        const std::int32_t column = p.x == w ? 0 : p.x;
        return static_cast<std::uint64_t>(row) * width + static_cast<std::uint64_t>(layout.isPole(row) ? 0 : column);
    };
    PixelNumbers used(width * static_cast<std::uint64_t>(h));
    for (const ReliefMesh& part : simplified.parts) {
        for (const GridPoint& p : part.points) {
            used.add(pixelOf(p));
        }
    }
    used.number();
    const std::uint32_t reliefCount = used.count();

    // The relief's triangles, before the vertices, for the tiles' meshes to be gone by then; those
    // a weld folds onto an edge go.
    std::vector<MeshTriangle> triangles;
    std::size_t reliefTriangleCount = 0;
    for (const ReliefMesh& part : simplified.parts) {
        reliefTriangleCount += part.triangles.size();
    }
    triangles.reserve(reliefTriangleCount * (shape.base == MeshBase::None ? 1 : 2));
    std::vector<std::uint32_t> numbers;
    // With texture coordinates, what each corner stands on: the triangles of the last column reach
    // the seam at x = w.
    const bool split = layout.splitSeam() || layout.splitPoles();
    std::vector<CornerCopy> copyKinds;
    std::vector<CornerCopies> corners;
    for (ReliefMesh& part : simplified.parts) {
        numbers.clear();
        copyKinds.clear();
        for (const GridPoint& p : part.points) {
            numbers.push_back(used.before(pixelOf(p)));
            if (split) {
                const bool pole = layout.splitPoles() && layout.isPole(h - 1 - p.y);
                const bool seam = layout.splitSeam() && p.x == w;
                copyKinds.push_back(pole ? CornerCopy::Pole : (seam ? CornerCopy::Seam : CornerCopy::Own));
            }
        }
        for (const auto& c : part.triangles) {
            const MeshTriangle triangle{{numbers[c[0]], numbers[c[1]], numbers[c[2]]}};
            const std::uint32_t* v = triangle.index;
            if (v[0] != v[1] && v[1] != v[2] && v[0] != v[2]) {
                triangles.push_back(triangle);
                if (split) {
                    corners.push_back({copyKinds[c[0]], copyKinds[c[1]], copyKinds[c[2]]});
                }
            }
        }
        part = ReliefMesh{};
    }
    std::vector<ReliefMesh>().swap(simplified.parts);

    // Their vertices, made by the same rows as the full mesh; a solid's base vertex under each.
    std::vector<MeshVertex> vertices(shape.base == MeshBase::None ? reliefCount : 2 * std::size_t{reliefCount} + 1);
    std::vector<MeshVertex> row(
        static_cast<std::size_t>(std::max(layout.rowSize(0), layout.rowSize(std::min(1, h - 1)))) + width + 2);
    MeshRows rows(layout, m_plan.grid());
    std::uint32_t next = 0;
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint64_t first = static_cast<std::uint64_t>(y) * width, end = first + width;
        if (used.before(end) == next) {
            continue; // no point on this row
        }
        m_image.readRow(y, values.data());
        rows.makeRow(y, values.data(), row.data());
        const std::int32_t relief = layout.reliefSize(y);
        used.forEach(first, end, [&](std::uint64_t pixel) {
            const auto x = static_cast<std::int32_t>(pixel - first);
            const std::int32_t at = layout.isPole(y) ? 0 : x;
            vertices[next] = row[static_cast<std::size_t>(at)];
            if (shape.base == MeshBase::Inner) {
                vertices[reliefCount + next] = row[static_cast<std::size_t>(relief + at)];
            } else if (shape.base == MeshBase::Flat && (x == 0 || x == w - 1 || y == 0 || y == h - 1)) {
                const bool fullRow = layout.baseSize(y) == w;
                vertices[reliefCount + next] = row[static_cast<std::size_t>(relief + (fullRow ? x : (x == 0 ? 0 : 1)))];
            }
            ++next;
        });
    }
    const std::size_t reliefTriangles = triangles.size();
    // Split in texture coordinates, the relief's triangles go on the copies, which follow the
    // relief's vertices (and their base copies those under them); the welded triangles still tell
    // the open border. joined takes each vertex back to the one whose position it copies.
    std::vector<MeshTriangle> welded;
    std::vector<std::uint32_t> joined;
    std::uint32_t reliefTotal = reliefCount;
    if (split) {
        TextureCopies copies = textureCopies(triangles, corners, {vertices.data(), reliefCount});
        std::vector<CornerCopies>().swap(corners);
        const auto added = static_cast<std::uint32_t>(copies.copied.size());
        reliefTotal = reliefCount + added;
        const bool inner = shape.base == MeshBase::Inner;
        std::vector<MeshVertex> all(inner ? 2 * std::size_t{reliefTotal} : reliefTotal);
        joined.resize(all.size());
        for (std::uint32_t layer = 0; layer < (inner ? 2u : 1u); ++layer) {
            const std::uint32_t from = layer * reliefCount, to = layer * reliefTotal;
            for (std::uint32_t v = 0; v < reliefCount; ++v) {
                all[to + v] = vertices[from + v];
                joined[to + v] = to + v;
            }
            for (const auto& [v, u] : copies.moved) {
                all[to + v].texCoord[0] = u;
            }
            for (std::uint32_t k = 0; k < added; ++k) {
                all[to + reliefCount + k] = vertices[from + copies.copied[k]];
                all[to + reliefCount + k].texCoord[0] = copies.u[k];
                joined[to + reliefCount + k] = to + copies.copied[k];
            }
        }
        vertices = std::move(all);
        welded = std::move(triangles);
        triangles = std::move(copies.triangles);
        triangles.reserve(reliefTriangles * (shape.base == MeshBase::None ? 1 : 2));
    }
    const std::vector<MeshTriangle>& positions = split ? welded : triangles;
    std::uint32_t count = reliefTotal;
    if (shape.base != MeshBase::None) {
        // The border left open: edges that only one triangle uses.
        std::unordered_set<std::uint64_t> edges;
        auto edgeKey = [](std::uint32_t a, std::uint32_t b) { return (std::uint64_t{a} << 32) | b; };
        for (std::size_t t = 0; t < reliefTriangles; ++t) {
            for (int k = 0; k < 3; ++k) {
                edges.insert(edgeKey(positions[t].index[k], positions[t].index[(k + 1) % 3]));
            }
        }
        const bool flat = shape.base == MeshBase::Flat;
        const std::uint32_t middle = 2 * reliefCount;
        const auto add = [&triangles](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
            triangles.push_back({{a, b, c}});
        };
        if (shape.base == MeshBase::Inner) {
            const auto under = [reliefTotal](std::uint32_t v) { return v + reliefTotal; };
            for (std::size_t t = 0; t < reliefTriangles; ++t) {
                const MeshTriangle v = triangles[t];
                visitInner(v.index[0], v.index[1], v.index[2], under, add);
            }
        }
        for (std::size_t t = 0; t < reliefTriangles; ++t) {
            for (int k = 0; k < 3; ++k) {
                if (edges.count(edgeKey(positions[t].index[(k + 1) % 3], positions[t].index[k])) != 0) {
                    continue;
                }
                // The wall under edge a -> b uses it the other way.
                const std::uint32_t a = triangles[t].index[k], b = triangles[t].index[(k + 1) % 3];
                visitWall(b, a, b + reliefTotal, a + reliefTotal, flat ? &middle : nullptr, add);
            }
        }
        count = flat ? middle + 1 : 2 * reliefTotal;
        if (flat) {
            vertices[middle] = rows.middle();
        }
    }
    vertices.resize(count);
    if (shape.base == MeshBase::Flat) {
        // A flat base has vertices under the border only: the others go, in order.
        std::vector<std::uint32_t> renumber(vertices.size(), 0);
        for (const MeshTriangle& t : triangles) {
            for (const std::uint32_t v : t.index) {
                renumber[v] = 1;
            }
        }
        std::uint32_t kept = 0;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            if (renumber[i] != 0) {
                vertices[kept] = vertices[i];
                renumber[i] = kept++;
            }
        }
        vertices.resize(kept);
        for (MeshTriangle& t : triangles) {
            for (std::uint32_t& v : t.index) {
                v = renumber[v];
            }
        }
    }
    if (m_params.Mesh.normals) {
        setNormals(vertices, triangles, joined);
    }

    MeshWriter& writer = m_plan.makeWriter(vertices.size(), triangles.size());
    StageSink vertexSink(out, StageVertices);
    writer.begin(vertexSink);
    writer.vertices(vertexSink, VertexStreams(vertices));
    out.rowDone(StageVertices, h);
    StageSink faceSink(out, StageFaces);
    const PairVertices all{0, vertices, vertices.size(), {}, nullptr};
    writer.triangles(faceSink, triangles, all);
    out.rowDone(StageFaces, h);
    m_summary = {triangles.size(), simplified.maxError};
}

} // namespace core
