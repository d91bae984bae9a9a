// Texture coordinates on welded meshes, read back from their files: a weld joins positions only,
// so the seam's column comes twice (u = 0 and u = 1) and a pole once per cell column; a full
// turn splits the picture into W equal cells; the mesh stays closed in position and keeps the
// normals of the mesh welded in everything.
#include "tests/mesh/mesh_test_support.h"
#include "tests/support/closed_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace {

using core::MeshFormat;
using meshtest::Shape;
using testsupport::IndexedMesh;
using testsupport::TempDir;

using Position = std::array<float, 3>;

constexpr MeshFormat kTextured[] = {MeshFormat::Obj, MeshFormat::Ply, MeshFormat::Glb};

// Welded shapes: seams, poles, or both, open and closed.
const Shape kWelded[] = {
    {"globe", core::Sphere, 360, 180, 8, 6, true, 0.0, 1},
    {"hollow ball", core::Sphere, 360, 180, 8, 6, true, 5.0, 2},
    {"tube", core::Cylinder, 360, 1000, 8, 5, true, 5.0, 1},
    {"open turn", core::Cylinder, 360, 1000, 8, 5, true, 0.0, 0},
    {"lune", core::Sphere, 100, 180, 8, 6, true, 5.0, 1},
    {"tiled globe", core::Sphere, 360, 180, 300, 200, true, 0.0, 1},
};

// The full mesh, or one simplified far enough to leave few triangles in a tile.
struct Detail {
    const char* name;
    double maxError;
};
constexpr Detail kDetails[] = {{"full", 0.0}, {"simplified", 30.0}};

IndexedMesh make(const Shape& shape, const TempDir& folder, MeshFormat format, bool uv, double maxError) {
    core::GenerationParams params = meshtest::paramsFor(shape, meshtest::writeRelief(folder, shape.width, shape.height),
                                                        folder.file(std::string("t.") + core::formatName(format)),
                                                        format);
    params.Mesh.uv = uv;
    params.Mesh.normals = true;
    params.Mesh.maxError = maxError;
    return meshtest::generateAndRead(params);
}

bool onAxis(const Position& p) {
    return p[0] == 0.0f && p[1] == 0.0f;
}

// Whether the full mesh of shape is large enough to be worth reading in every format.
bool small(const Shape& shape) {
    return shape.width * shape.height < 1000;
}

TEST(MeshTexture, NoTriangleReachesAcrossThePictureAndTheSolidStaysClosed) {
    TempDir folder;
    for (const Shape& shape : kWelded) {
        for (const Detail& run : kDetails) {
            if (run.maxError == 0.0 && !small(shape)) {
                continue;
            }
            for (const MeshFormat format : {MeshFormat::Obj, MeshFormat::Stl, MeshFormat::Ply, MeshFormat::Glb}) {
                SCOPED_TRACE(std::string(shape.name) + " " + run.name + " " + core::formatName(format));
                const IndexedMesh mesh = make(shape, folder, format, true, run.maxError);
                const bool textured = format != MeshFormat::Stl;
                if (shape.shells > 0) {
                    EXPECT_EQ(closedMeshProblems(mesh, {shape.shells, textured}), std::vector<std::string>{});
                }
                const bool periodic = shape.u == 360;
                // A simplified triangle of a part of a turn may well span the picture; on a full
                // turn, the tiles (a third of it at most) keep it well inside half the turn.
                if (!textured || (run.maxError > 0.0 && !periodic)) {
                    continue;
                }
                ASSERT_EQ(mesh.uvs.size(), mesh.positions.size());
                // A cell of the full mesh is one column wide.
                const double cell = 1.0 / (periodic ? shape.width : shape.width - 1);
                const double widest = run.maxError == 0.0 ? cell * (1 + 1e-6) : 0.5;
                std::size_t across = 0;
                for (const auto& t : mesh.triangles) {
                    const float u[3] = {mesh.uvs[t[0]][0], mesh.uvs[t[1]][0], mesh.uvs[t[2]][0]};
                    across += std::max({u[0], u[1], u[2]}) - std::min({u[0], u[1], u[2]}) > widest ? 1 : 0;
                }
                EXPECT_EQ(across, 0u) << "of " << mesh.triangles.size() << " triangles";
            }
        }
    }
}

TEST(MeshTexture, TheSeamColumnComesTwiceWithTheWeldedNormal) {
    TempDir folder;
    for (const Shape& shape : kWelded) {
        for (const Detail& run : kDetails) {
            for (const MeshFormat format : kTextured) {
                if ((run.maxError == 0.0 && !small(shape)) || (format != MeshFormat::Ply && !small(shape))) {
                    continue;
                }
                SCOPED_TRACE(std::string(shape.name) + " " + run.name + " " + core::formatName(format));
                const IndexedMesh welded = make(shape, folder, format, false, run.maxError);
                const IndexedMesh mesh = make(shape, folder, format, true, run.maxError);
                std::map<Position, Position> normalAt;
                for (std::size_t i = 0; i < welded.positions.size(); ++i) {
                    normalAt[welded.positions[i]] = welded.normals[i];
                }
                // The same triangles on the same points, every copy with the normal of its point.
                ASSERT_EQ(mesh.triangles.size(), welded.triangles.size());
                std::size_t unknown = 0, otherNormal = 0;
                for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
                    const auto at = normalAt.find(mesh.positions[i]);
                    unknown += at == normalAt.end() ? 1 : 0;
                    otherNormal += at != normalAt.end() && at->second != mesh.normals[i] ? 1 : 0;
                }
                EXPECT_EQ(unknown, 0u);
                EXPECT_EQ(otherNormal, 0u);
                std::vector<char> used(mesh.positions.size(), 0);
                for (const auto& t : mesh.triangles) {
                    used[t[0]] = used[t[1]] = used[t[2]] = 1;
                }
                EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0) << "vertices no triangle uses";
                if (shape.u != 360) {
                    continue;
                }
                // Off the poles, each point at u = 0 again at u = 1 with the same v, and only those.
                std::map<std::pair<Position, float>, int> ends; // +1 at u = 0, -1 at u = 1
                std::size_t seam = 0;
                for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
                    const float u = mesh.uvs[i][0];
                    if (!onAxis(mesh.positions[i]) && (u == 0.0f || u == 1.0f)) {
                        ends[{mesh.positions[i], mesh.uvs[i][1]}] += u == 0.0f ? 1 : -1;
                        seam += u == 0.0f ? 1 : 0;
                    }
                }
                EXPECT_GT(seam, 0u);
                for (const auto& [point, balance] : ends) {
                    EXPECT_EQ(balance, 0)
                        << "at (" << point.first[0] << ", " << point.first[1] << ", " << point.first[2] << ")";
                }
                if (run.maxError == 0.0) {
                    // Every row off the poles, on the relief and under it.
                    const std::size_t rows = static_cast<std::size_t>(shape.height) - (shape.v == 180 ? 2 : 0);
                    EXPECT_EQ(seam, rows * (shape.solid > 0.0 ? 2 : 1));
                }
            }
        }
    }
}

TEST(MeshTexture, AFullTurnSplitsThePictureIntoEqualCells) {
    // W x H relief vertices row by row (open shapes, no pole): u of column x, then the seam's copy.
    struct Case {
        Shape shape;
        bool uv;
        std::int32_t rowSize;
        float cells; // the picture's width in cells
    };
    const Case cases[] = {
        {{"welded turn", core::Cylinder, 360, 1000, 8, 5, true, 0.0, 0}, true, 9, 8.0f},
        {{"unwelded turn", core::Cylinder, 360, 1000, 8, 5, false, 0.0, 0}, true, 8, 7.0f},
        {{"cylinder part", core::Cylinder, 200, 1000, 8, 5, false, 0.0, 0}, true, 8, 7.0f},
        {{"welded band", core::Sphere, 360, 100, 8, 5, true, 0.0, 0}, true, 9, 8.0f},
    };
    TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape.name);
        const IndexedMesh mesh = make(c.shape, folder, MeshFormat::Ply, c.uv, 0.0);
        ASSERT_EQ(mesh.uvs.size(), static_cast<std::size_t>(c.rowSize * c.shape.height));
        for (std::int32_t y = 0; y < c.shape.height; ++y) {
            for (std::int32_t x = 0; x < c.rowSize; ++x) {
                const auto& uv = mesh.uvs[static_cast<std::size_t>(y * c.rowSize + x)];
                EXPECT_FLOAT_EQ(uv[0], static_cast<float>(x) / c.cells) << "column " << x << " row " << y;
                EXPECT_FLOAT_EQ(uv[1],
                                static_cast<float>(c.shape.height - 1 - y) / static_cast<float>(c.shape.height - 1));
            }
        }
    }
}

TEST(MeshTexture, EachTriangleIntoAPoleHasItsOwnPoleVertexInTheMiddleOfItsCell) {
    const Shape shapes[] = {kWelded[0], kWelded[1], kWelded[4], kWelded[5]};
    TempDir folder;
    for (const Shape& shape : shapes) {
        for (const Detail& run : kDetails) {
            if (run.maxError == 0.0 && !small(shape)) {
                continue;
            }
            SCOPED_TRACE(std::string(shape.name) + " " + run.name);
            const IndexedMesh mesh = make(shape, folder, MeshFormat::Ply, true, run.maxError);
            const bool periodic = shape.u == 360;
            const float cells = static_cast<float>(periodic ? shape.width : shape.width - 1);
            std::map<std::uint32_t, int> uses;   // of each pole vertex of the outer surface
            float highest = 0.0f, lowest = 0.0f; // the outer surface's poles
            for (const auto& p : mesh.positions) {
                highest = onAxis(p) ? std::max(highest, p[2]) : highest;
                lowest = onAxis(p) ? std::min(lowest, p[2]) : lowest;
            }
            for (const auto& t : mesh.triangles) {
                for (std::size_t k = 0; k < 3; ++k) {
                    const std::uint32_t pole = t[k];
                    const std::uint32_t b = t[(k + 1) % 3], c = t[(k + 2) % 3];
                    if (!onAxis(mesh.positions[pole])) {
                        continue;
                    }
                    const float own = mesh.uvs[pole][0], ub = mesh.uvs[b][0], uc = mesh.uvs[c][0];
                    EXPECT_EQ(mesh.uvs[pole][1], mesh.positions[pole][2] > 0.0f ? 1.0f : 0.0f);
                    if (onAxis(mesh.positions[b]) || onAxis(mesh.positions[c]) || ub == uc) {
                        // A wall down a lune's side, beside the cell whose pole vertex it takes.
                        const float reach = run.maxError > 0.0 ? 0.5f : 0.5f / cells + 1e-6f;
                        EXPECT_LE(std::abs(own - (onAxis(mesh.positions[b]) ? uc : ub)), reach);
                        continue;
                    }
                    if (run.maxError > 0.0) {
                        EXPECT_NEAR(own, (ub + uc) / 2, 1e-6);
                        continue;
                    }
                    // A cell of the full mesh: the pole and two neighbouring columns of one row.
                    const float column = std::round(std::min(ub, uc) * cells);
                    EXPECT_NEAR(std::abs(ub - uc), 1.0f / cells, 1e-6);
                    EXPECT_FLOAT_EQ(own, (column + 0.5f) / cells);
                    if (mesh.positions[pole][2] == highest || mesh.positions[pole][2] == lowest) {
                        ++uses[pole];
                    }
                }
            }
            if (run.maxError == 0.0) {
                // One vertex for each cell column at each pole, each in one triangle.
                EXPECT_EQ(uses.size(), 2 * static_cast<std::size_t>(cells));
                for (const auto& [vertex, count] : uses) {
                    EXPECT_EQ(count, 1) << "pole vertex " << vertex;
                }
            }
        }
    }
}

} // namespace
