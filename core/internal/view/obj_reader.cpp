// OBJ to the view's mesh. A file within the budget is kept as it is: a vertex for each position,
// and one more for each other texture coordinate or normal a position is used with. A larger one
// is read twice: a survey (bounds, counts, the area from a sample), then clustering, with the
// cluster of each vertex remembered (4 bytes a vertex) and, for a textured mesh, each texture
// coordinate (4 bytes: two 16-bit fractions of their range). Its normals are made, not averaged.
#include "core/internal/view/area_sample.h"
#include "core/internal/view/exact_mesh.h"
#include "core/internal/view/mapped_file.h"
#include "core/internal/view/mesh_readers.h"
#include "core/internal/view/obj_material.h"
#include "core/internal/view/obj_parser.h"
#include "core/internal/view/vertex_clusters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

namespace core {

namespace {

// What every pass notes: the material library and the materials used.
struct ObjMaterials {
    std::string libraries;
    std::vector<std::string> used;

    void library(std::string_view names) {
        if (libraries.empty()) {
            libraries = names;
        }
    }
    void material(std::string_view name) {
        if (std::find(used.begin(), used.end(), name) == used.end()) {
            used.emplace_back(name);
        }
    }
};

// The file as it is, until it has more triangles than the budget or more vertices than its limit.
class ExactVisitor : public ObjMaterials {
public:
    explicit ExactVisitor(std::uint64_t budget) : m_budget(budget), m_limit(ExactMesh::vertexLimitFor(budget)) {}

    bool vertex(const float* p) {
        if (m_positions.size() / 3 >= m_limit) {
            return false;
        }
        m_positions.insert(m_positions.end(), p, p + 3);
        return true;
    }
    void uv(const float* uv) {
        m_uvs.push_back(uv[0]);
        m_uvs.push_back(1.0f - uv[1]);
    }
    void normal(const float* n) { m_normals.insert(m_normals.end(), n, n + 3); }
    bool face(const ObjCorner* corners, std::size_t count) {
        if (m_corners.size() / 3 + count - 2 > m_budget || m_uvs.size() / 2 > m_limit ||
            m_normals.size() / 3 > m_limit) {
            return false;
        }
        for (std::size_t i = 1; i + 1 < count; ++i) {
            m_corners.insert(m_corners.end(), {corners[0], corners[i], corners[i + 1]});
        }
        return true;
    }

    ViewMesh finish() &&;
    // Hands what was read to a survey that goes on from here.
    template <typename Survey>
    void handOver(Survey& survey) const;

private:
    std::uint64_t m_budget;
    std::uint64_t m_limit;
    std::vector<float> m_positions;
    std::vector<float> m_uvs; // v = 0 at the top
    std::vector<float> m_normals;
    std::vector<ObjCorner> m_corners; // three per triangle
};

ViewMesh ExactVisitor::finish() && {
    const std::size_t positions = m_positions.size() / 3;
    const bool uvs =
        std::any_of(m_corners.begin(), m_corners.end(), [](const ObjCorner& c) { return c.uv != ObjCorner::kNone; });
    const bool normals = !m_corners.empty() && std::all_of(m_corners.begin(), m_corners.end(), [](const ObjCorner& c) {
        return c.normal != ObjCorner::kNone;
    });
    // Vertex i is position i with what its first corner uses; other uses make more vertices.
    std::vector<ObjCorner> own(positions, ObjCorner{ObjCorner::kNone});
    std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::uint32_t> more;
    std::vector<ObjCorner> extra;
    ViewMesh mesh;
    mesh.indices.reserve(m_corners.size());
    for (ObjCorner corner : m_corners) {
        corner.uv = uvs ? corner.uv : ObjCorner::kNone;
        corner.normal = normals ? corner.normal : ObjCorner::kNone;
        ObjCorner& first = own[corner.position];
        if (first.position == ObjCorner::kNone) {
            first = corner;
        }
        if (first.uv == corner.uv && first.normal == corner.normal) {
            mesh.indices.push_back(corner.position);
            continue;
        }
        const auto [at, added] = more.try_emplace(std::tuple{corner.position, corner.uv, corner.normal},
                                                  static_cast<std::uint32_t>(positions + extra.size()));
        if (added) {
            extra.push_back(corner);
        }
        mesh.indices.push_back(at->second);
    }
    const auto add = [&](std::uint32_t position, const ObjCorner& corner) {
        mesh.positions.insert(mesh.positions.end(), &m_positions[3 * std::size_t{position}],
                              &m_positions[3 * std::size_t{position}] + 3);
        if (normals) {
            const std::size_t n = corner.normal == ObjCorner::kNone ? 0 : 3 * std::size_t{corner.normal};
            mesh.normals.insert(mesh.normals.end(), {corner.normal == ObjCorner::kNone ? 0.0f : m_normals[n],
                                                     corner.normal == ObjCorner::kNone ? 0.0f : m_normals[n + 1],
                                                     corner.normal == ObjCorner::kNone ? 0.0f : m_normals[n + 2]});
        }
        if (uvs) {
            const bool none = corner.uv == ObjCorner::kNone;
            mesh.uvs.push_back(none ? 0.0f : m_uvs[2 * std::size_t{corner.uv}]);
            mesh.uvs.push_back(none ? 0.0f : m_uvs[2 * std::size_t{corner.uv} + 1]);
        }
    };
    for (std::uint32_t i = 0; i < positions; ++i) {
        add(i, own[i]);
    }
    for (const ObjCorner& corner : extra) {
        add(corner.position, corner);
    }
    return finishExactMesh(std::move(mesh), normals);
}

// Bounds, counts and a sample of the area; the range of the texture coordinates (v = 0 at the top).
struct SurveyVisitor : ObjMaterials {
    MeshSurvey survey;
    AreaSample sample;
    std::uint64_t faces = 0;
    std::vector<std::uint32_t> positions;
    std::uint64_t uvCount = 0;
    float uvMin[2] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    float uvMax[2] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};

    bool vertex(const float* p) {
        survey.bounds.add(p[0], p[1], p[2]);
        sample.addVertex(p);
        return true;
    }
    void uv(const float* uv) {
        const float turned[2] = {uv[0], 1.0f - uv[1]};
        turnedUv(turned);
    }
    void turnedUv(const float* uv) {
        for (int k = 0; k < 2; ++k) {
            uvMin[k] = std::min(uvMin[k], uv[k]);
            uvMax[k] = std::max(uvMax[k], uv[k]);
        }
        ++uvCount;
    }
    void normal(const float*) {}
    // Faces are counted, and read only where they may be measured.
    bool measures(std::uint32_t position) {
        ++faces;
        return sample.keeps(position);
    }
    bool face(const ObjCorner* corners, std::size_t count) {
        positions.clear();
        for (std::size_t i = 0; i < count; ++i) {
            positions.push_back(corners[i].position);
        }
        sample.addPolygon(positions);
        return true;
    }
};

template <typename Survey>
void ExactVisitor::handOver(Survey& survey) const {
    survey.libraries = libraries;
    survey.used = used;
    for (std::size_t i = 0; i < m_positions.size(); i += 3) {
        survey.vertex(&m_positions[i]);
    }
    for (std::size_t i = 0; i < m_uvs.size(); i += 2) {
        survey.turnedUv(&m_uvs[i]);
    }
    for (std::size_t i = 0; i < m_corners.size(); i += 3) {
        if (survey.measures(m_corners[i].position)) {
            survey.face(&m_corners[i], 3);
        }
    }
}

// Texture coordinates as two 16-bit fractions of their range.
class PackedUvs {
public:
    PackedUvs(const float* min, const float* max, std::uint64_t count)
        : m_min{min[0], min[1]}, m_range{max[0] - min[0], max[1] - min[1]} {
        m_packed.reserve(static_cast<std::size_t>(count));
    }

    void add(const float* uv) {
        std::uint32_t packed = 0;
        for (int k = 0; k < 2; ++k) {
            const float fraction = m_range[k] > 0.0f ? (uv[k] - m_min[k]) / m_range[k] : 0.0f;
            // Not a number (from a range of infinite width) counts as 0.
            const float within = fraction > 0.0f ? std::min(fraction, 1.0f) : 0.0f;
            packed |= static_cast<std::uint32_t>(std::lround(within * 65535.0f)) << (16 * k);
        }
        m_packed.push_back(packed);
    }
    void at(std::uint32_t i, float* uv) const noexcept {
        const std::uint32_t packed = m_packed[i];
        uv[0] = m_min[0] + m_range[0] * static_cast<float>(packed & 0xFFFFu) / 65535.0f;
        uv[1] = m_min[1] + m_range[1] * static_cast<float>(packed >> 16) / 65535.0f;
    }

private:
    float m_min[2];
    float m_range[2];
    std::vector<std::uint32_t> m_packed;
};

struct ClusterVisitor : ObjMaterials {
    VertexClusters& clusters;
    std::optional<PackedUvs> uvs;
    std::uint64_t triangles = 0;

    bool vertex(const float* p) {
        clusters.addStored(p);
        clusters.settle();
        return true;
    }
    void uv(const float* uv) {
        if (uvs) {
            const float turned[2] = {uv[0], 1.0f - uv[1]};
            uvs->add(turned);
        }
    }
    void normal(const float*) {}
    bool face(const ObjCorner* corners, std::size_t count) {
        const auto clusterOf = [this](const ObjCorner& corner) {
            const std::uint32_t cluster = clusters.storedCluster(corner.position);
            if (uvs && corner.uv != ObjCorner::kNone) {
                float uv[2];
                uvs->at(corner.uv, uv);
                clusters.addUv(cluster, uv);
            }
            return cluster;
        };
        const std::uint32_t first = clusterOf(corners[0]);
        std::uint32_t previous = clusterOf(corners[1]);
        for (std::size_t i = 2; i < count; ++i) {
            const std::uint32_t next = clusterOf(corners[i]);
            clusters.addTriangle(first, previous, next);
            previous = next;
        }
        triangles += count - 2;
        clusters.settle();
        return true;
    }
};

} // namespace

ViewMesh readObjMesh(const MeshInput& input) {
    const std::string_view bytes = input.file.bytes();
    const auto size = static_cast<double>(bytes.size());
    input.progress.plan(size);
    ObjParser parser(bytes);
    SurveyVisitor survey;
    {
        PassTicker ticker(input.progress, input.file);
        {
            ExactVisitor exact(input.budget);
            if (parser.run(ticker, exact)) {
                const TexturePicture texture = objTexture(input.path, exact.libraries, exact.used);
                ViewMesh mesh = std::move(exact).finish();
                mesh.texture = texture;
                return mesh;
            }
            // Too large: what was read so far starts the survey, which reads the rest.
            exact.handOver(survey);
        }
        input.progress.plan(2 * size);
        parser.run(ticker, survey);
    }
    const TexturePicture texture = objTexture(input.path, survey.libraries, survey.used);
    const bool keepUvs = !texture.bytes.empty() && survey.uvCount > 0;
    survey.survey.area = survey.sample.area(survey.faces);
    const std::uint64_t vertices = survey.sample.vertexCount();
    survey.sample = AreaSample();
    VertexClusters clusters(survey.survey.bounds, clusterCellFor(survey.survey, input.budget), {false, keepUvs},
                            input.budget);
    clusters.reserveStored(vertices);
    ClusterVisitor visitor{{}, clusters, {}, 0};
    if (keepUvs) {
        visitor.uvs.emplace(survey.uvMin, survey.uvMax, survey.uvCount);
    }
    ObjParser again(bytes);
    PassTicker ticker(input.progress, input.file);
    again.run(ticker, visitor);
    ViewMesh mesh = std::move(clusters).finish(input.budget);
    mesh.fileTriangles = visitor.triangles;
    mesh.texture = texture;
    return mesh;
}

} // namespace core
