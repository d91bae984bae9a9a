// Meshes for the view's tests, built by hand.
#include "tests/render/view_meshes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace testsupport {

namespace {

// Builds meshes as flat position, normal, texture coordinate and index arrays. The plane, tube and
// globe builders only describe a surface as functions of (s, t); gridMesh samples them into
// vertices, then joins the vertices into triangles. The vertices have to come first, because
// addTriangle reads their positions and normals back to choose the winding. The separate-triangle
// builder bypasses the grid and takes its winding from the order of its corners. Both paths finish
// with the triangle count and the bounds, which depend on the completed arrays.
Point minus(const Point& a, const Point& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// The order of the operands sets the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), the reverse
// gives (0, 0, -1). Both the winding test and the face normals rely on this.
Point crossed(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float dotted(const Point& a, const Point& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Point corner(const std::vector<float>& values, std::uint32_t i) {
    return {values[3 * i], values[3 * i + 1], values[3 * i + 2]};
}

// Adds triangle (a, b, c), turned so that it is counter-clockwise seen from where its corners'
// normals point.
void addTriangle(core::ViewMesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const Point face = crossed(minus(corner(mesh.positions, b), corner(mesh.positions, a)),
                               minus(corner(mesh.positions, c), corner(mesh.positions, a)));
    const Point n = corner(mesh.normals, a);
    const Point m = corner(mesh.normals, b);
    const Point o = corner(mesh.normals, c);
    const Point sum{n[0] + m[0] + o[0], n[1] + m[1] + o[1], n[2] + m[2] + o[2]};
    // Only the sign matters, so neither vector is normalized. Swapping two corners reverses the
    // face's direction. A product of exactly 0, as for a triangle without area, keeps the given
    // order.
    if (dotted(face, sum) < 0.0f) {
        std::swap(b, c);
    }
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

} // namespace

void setBounds(core::ViewMesh& mesh) {
    mesh.bounds = {};
    for (std::size_t i = 0; i < mesh.vertexCount(); ++i) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const float value = mesh.positions[3 * i + axis];
            // The first vertex seeds both ends, so the default bounds cannot stretch the box. A
            // mesh without vertices keeps the defaults.
            if (i == 0) {
                mesh.bounds.min[axis] = mesh.bounds.max[axis] = value;
            }
            // With the old bound as first argument, a NaN coordinate in a later vertex leaves the
            // bound as it was; one in the first vertex would stay.
            mesh.bounds.min[axis] = std::min(mesh.bounds.min[axis], value);
            mesh.bounds.max[axis] = std::max(mesh.bounds.max[axis], value);
        }
    }
}

// Needs at least two columns and two rows, since s and t are divided by one less than each count.
core::ViewMesh gridMesh(int columns, int rows, const std::function<Point(float, float)>& place,
                        const std::function<Point(float, float)>& normal, bool wrap) {
    core::ViewMesh mesh;
    // With wrap, the last column would repeat the first, so it is not stored. A tube of 48
    // segments asks for 49 columns and stores 48, with s ending at 47/48.
    const int stored = wrap ? columns - 1 : columns;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < stored; ++column) {
            const float s = static_cast<float>(column) / static_cast<float>(columns - 1);
            const float t = static_cast<float>(row) / static_cast<float>(rows - 1);
            const Point p = place(s, t);
            const Point n = normal(s, t);
            mesh.positions.insert(mesh.positions.end(), p.begin(), p.end());
            mesh.normals.insert(mesh.normals.end(), n.begin(), n.end());
            mesh.uvs.insert(mesh.uvs.end(), {s, t});
        }
    }
    // The remainder sends the column after the last stored one back to column 0, which closes the
    // turn; without wrap it changes nothing.
    const auto index = [&](int column, int row) { return static_cast<std::uint32_t>(row * stored + column % stored); };
    for (int row = 0; row + 1 < rows; ++row) {
        for (int column = 0; column + 1 < columns; ++column) {
            // Each cell is split along the diagonal from its lower left to its upper right vertex,
            // which both triangles share. A tile of 8 x 8 cells gets 81 vertices and 128
            // triangles.
            addTriangle(mesh, index(column, row), index(column, row + 1), index(column + 1, row));
            addTriangle(mesh, index(column + 1, row), index(column, row + 1), index(column + 1, row + 1));
        }
    }
    mesh.fileTriangles = mesh.triangleCount();
    setBounds(mesh);
    return mesh;
}

core::ViewMesh planeTile(int cells, float size, core::UpAxis up) {
    const bool yUp = up == core::UpAxis::Y;
    core::ViewMesh mesh = gridMesh(
        cells + 1, cells + 1,
        [&](float s, float t) {
            const float x = s * size;
            const float y = (1.0f - t) * size;
            // Y up is the same tile turned a quarter about the X axis, so it is not mirrored and a
            // drape reads the same way round.
            return yUp ? Point{x, 0.0f, -y} : Point{x, y, 0.0f};
        },
        [&](float, float) {
            return yUp ? Point{0.0f, 1.0f, 0.0f} : Point{0.0f, 0.0f, 1.0f};
        });
    mesh.up = up;
    return mesh;
}

core::ViewMesh closedTube(int segments, int rows, float radius, float height) {
    const auto angle = [](float s) { return 2.0f * std::numbers::pi_v<float> * s; };
    return gridMesh(
        segments + 1, rows,
        [&](float s, float t) {
            return Point{radius * std::cos(angle(s)), radius * std::sin(angle(s)), (1.0f - t) * height};
        },
        [&](float s, float) {
            return Point{std::cos(angle(s)), std::sin(angle(s)), 0.0f};
        },
        true);
}

core::ViewMesh globe(int segments, int rings, float radius) {
    const auto direction = [](float s, float t) {
        const float longitude = 2.0f * std::numbers::pi_v<float> * s;
        // Runs from a quarter turn up at t = 0 to a quarter turn down at t = 1. Each pole is a
        // whole row of vertices at practically one point, so one triangle of each cell there has
        // almost no area.
        const float latitude = std::numbers::pi_v<float> * (0.5f - t);
        return Point{std::cos(latitude) * std::cos(longitude), std::cos(latitude) * std::sin(longitude),
                     std::sin(latitude)};
    };
    return gridMesh(
        segments + 1, rings + 1,
        [&](float s, float t) {
            const Point d = direction(s, t);
            return Point{radius * d[0], radius * d[1], radius * d[2]};
        },
        direction, true);
}

core::ViewMesh triangles(const std::vector<Point>& corners) {
    core::ViewMesh mesh;
    // Corners left over after the last full three are ignored. Texture coordinates stay empty, for
    // the caller to fill if needed.
    for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
        Point n = crossed(minus(corners[i + 1], corners[i]), minus(corners[i + 2], corners[i]));
        // For (-1, -1, 0), (1, -1, 0), (0, 1, 0) the product is (0, 0, 4) and the normal (0, 0,
        // 1). Three corners on one line give length 0 and a normal of NaNs.
        const float length = std::sqrt(dotted(n, n));
        for (float& value : n) {
            value /= length;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            mesh.positions.insert(mesh.positions.end(), corners[i + k].begin(), corners[i + k].end());
            mesh.normals.insert(mesh.normals.end(), n.begin(), n.end());
            // Corners are not shared between triangles, so a vertex has the same number as its
            // corner in the list and each face keeps its own flat normal.
            mesh.indices.push_back(static_cast<std::uint32_t>(i + k));
        }
    }
    mesh.fileTriangles = mesh.triangleCount();
    setBounds(mesh);
    return mesh;
}

} // namespace testsupport
