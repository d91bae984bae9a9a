/*
 * Gives the vertices of a mesh unit normals and splits a vertex where its triangles face too far
 * apart, so that creases stay sharp. Area-weighted face normals come first, then the corners are
 * listed by vertex with a counting sort. At each vertex the corners are gathered into groups of
 * similar direction: the first group keeps the vertex, a further one gets a copy appended to the
 * mesh, and the indices are redirected to match. The summed normals are scaled to unit length
 * last, when the vertex count has stopped growing.
 */
#include "core/internal/view/crease_normals.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace core {

namespace {

using Normal = std::array<double, 3>;

double dot(const Normal& a, const Normal& b) noexcept {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Scaled to unit length, or all zero when it has no length.
Normal unit(const Normal& v) noexcept {
    const double length = std::sqrt(dot(v, v));
    // Written as a negation so that a NaN length, too, ends in the zero vector.
    if (!(length > 0.0) || !std::isfinite(length)) {
        return {0.0, 0.0, 0.0};
    }
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Twice the triangle's area along its normal: larger triangles weigh more.
Normal areaNormal(const std::vector<float>& positions, const std::uint32_t* corners) noexcept {
    const float* a = &positions[3 * std::size_t{corners[0]}];
    const float* b = &positions[3 * std::size_t{corners[1]}];
    const float* c = &positions[3 * std::size_t{corners[2]}];
    const Normal ab{double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const Normal ac{double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    return {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
}

struct Group {
    Normal seed; // the unit normal of its first triangle
    Normal sum;  // of its triangles' area normals
    std::uint32_t vertex;
};

} // namespace

void computeCreasedNormals(ViewMesh& mesh, float creaseCosine) {
    const std::size_t vertices = mesh.vertexCount();
    const std::size_t triangles = mesh.triangleCount();
    std::vector<Normal> faceNormals(triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        faceNormals[t] = areaNormal(mesh.positions, &mesh.indices[3 * t]);
    }
    // The corners at each vertex, as lists in one array.
    std::vector<std::uint32_t> start(vertices + 1, 0);
    for (const std::uint32_t v : mesh.indices) {
        // Counted one place up, so that the running sum leaves the corners of v at start[v] up to,
        // not including, start[v + 1]. Indices 0 1 2 0 2 3 give 0 2 3 5 6, and vertex 2 owns
        // places 3 and 4.
        ++start[std::size_t{v} + 1];
    }
    for (std::size_t v = 0; v < vertices; ++v) {
        start[v + 1] += start[v];
    }
    std::vector<std::uint32_t> corners(mesh.indices.size());
    {
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (std::size_t corner = 0; corner < mesh.indices.size(); ++corner) {
            corners[next[mesh.indices[corner]]++] = static_cast<std::uint32_t>(corner);
        }
    }

    std::vector<Normal> sums(vertices, Normal{0.0, 0.0, 0.0});
    std::vector<Group> groups;
    // The bound is the count before splitting, so the copies appended below are not visited
    // themselves.
    for (std::size_t v = 0; v < vertices; ++v) {
        groups.clear();
        for (std::uint32_t i = start[v]; i < start[v + 1]; ++i) {
            const std::uint32_t corner = corners[i];
            const Normal& area = faceNormals[corner / 3];
            const Normal direction = unit(area);
            if (direction == Normal{0.0, 0.0, 0.0}) {
                continue; // a degenerate triangle turns nothing
            }
            Group* home = nullptr;
            for (Group& group : groups) {
                // The first group near enough wins, and its seed does not move as it grows, so the
                // outcome depends on the order of the corners. A cosine of 0.5 joins faces up to
                // 60 degrees apart; the corner of a cube then makes three groups and two copies.
                if (dot(group.seed, direction) >= creaseCosine) {
                    home = &group;
                    break;
                }
            }
            if (home == nullptr) {
                std::uint32_t vertex = static_cast<std::uint32_t>(v);
                if (!groups.empty()) {
                    // Another side of a crease: a copy of the vertex of its own.
                    vertex = static_cast<std::uint32_t>(mesh.vertexCount());
                    // Copied out first, because inserting a vector's own elements into it may
                    // reallocate the storage they are read from.
                    const std::array<float, 3> position{mesh.positions[3 * v], mesh.positions[3 * v + 1],
                                                        mesh.positions[3 * v + 2]};
                    mesh.positions.insert(mesh.positions.end(), position.begin(), position.end());
                    if (!mesh.uvs.empty()) {
                        const std::array<float, 2> uv{mesh.uvs[2 * v], mesh.uvs[2 * v + 1]};
                        mesh.uvs.insert(mesh.uvs.end(), uv.begin(), uv.end());
                    }
                    // Keeps sums in step with the vertices, since home->vertex is a place in both.
                    sums.push_back({0.0, 0.0, 0.0});
                }
                groups.push_back({direction, {0.0, 0.0, 0.0}, vertex});
                home = &groups.back();
            }
            mesh.indices[corner] = home->vertex;
            for (int k = 0; k < 3; ++k) {
                sums[home->vertex][k] += area[k];
            }
        }
    }
    mesh.normals.assign(3 * mesh.vertexCount(), 0.0f);
    for (std::size_t v = 0; v < sums.size(); ++v) {
        const Normal n = unit(sums[v]);
        if (n == Normal{0.0, 0.0, 0.0}) {
            mesh.normals[3 * v + 2] = 1.0f; // no triangle, or triangles that cancel
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            mesh.normals[3 * v + k] = static_cast<float>(n[k]);
        }
    }
}

} // namespace core
