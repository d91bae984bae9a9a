// The closed-solid check on hand-made solids, each broken in one way.
#include "tests/support/closed_mesh.h"
#include "tests/support/solid_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace testsupport {
namespace {

IndexedMesh joined(IndexedMesh a, const IndexedMesh& b) {
    const auto offset = static_cast<std::uint32_t>(a.positions.size());
    a.positions.insert(a.positions.end(), b.positions.begin(), b.positions.end());
    for (const auto& t : b.triangles) {
        a.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    }
    return a;
}

IndexedMesh changed(IndexedMesh mesh, const std::function<void(IndexedMesh&)>& change) {
    change(mesh);
    return mesh;
}

void flip(std::array<std::uint32_t, 3>& triangle) {
    std::swap(triangle[1], triangle[2]);
}

// Lines per kind, the kind being the text before the first colon.
std::map<std::string, int> kindCounts(const std::vector<std::string>& problems) {
    std::map<std::string, int> counts;
    for (const std::string& problem : problems) {
        ++counts[problem.substr(0, problem.find(':'))];
    }
    return counts;
}

struct ClosedCase {
    const char* name;
    IndexedMesh mesh;
    ClosedCheck check;
    std::map<std::string, int> expected; // problem lines per kind
};

TEST(ClosedMesh, ReportsEachWayASolidIsBroken) {
    // Triangles 0 and 1 are the -z face; vertex 0 is the corner (0,0,0).
    const IndexedMesh cube = unitCube();
    // The tetrahedron and its copy turned half a turn about the x axis (vertices 2, 3 become 4, 5).
    IndexedMesh edgeSharers = tetrahedron();
    edgeSharers.positions.insert(edgeSharers.positions.end(), {{0, -1, 0}, {0, 0, -1}});
    edgeSharers.triangles.insert(edgeSharers.triangles.end(), {{0, 4, 1}, {0, 1, 5}, {0, 5, 4}, {1, 4, 5}});
    const ClosedCase cases[] = {
        {"tetrahedron", tetrahedron(), {}, {}},
        {"cube", cube, {}, {}},
        {"cube at an odd place", unitCube({-3.5f, 1e3f, 0.25f}), {}, {}},
        {"one face flipped",
         changed(cube,
                 [](IndexedMesh& m) {
                     flip(m.triangles[0]);
                     flip(m.triangles[1]);
                 }),
         {},
         {{"one-way edge", 4}}},
        {"one face missing",
         changed(cube, [](IndexedMesh& m) { m.triangles.erase(m.triangles.begin(), m.triangles.begin() + 2); }),
         {},
         {{"open edge", 4}}},
        // The -z face takes a copy of corner 0: a seam split at one vertex.
        {"corner split",
         changed(cube,
                 [](IndexedMesh& m) {
                     m.positions.push_back(m.positions[0]);
                     m.triangles[0][0] = m.triangles[1][0] = 8;
                 }),
         {},
         {{"shared position", 1}}},
        {"corner split, allowed",
         changed(cube,
                 [](IndexedMesh& m) {
                     m.positions.push_back(m.positions[0]);
                     m.triangles[0][0] = m.triangles[1][0] = 8;
                 }),
         {1, true},
         {}},
        // The edge 0-1 gets its midpoint 8 on the -z side; the sliver (0, 8, 1) closes the gap.
        {"zero-area sliver",
         changed(cube,
                 [](IndexedMesh& m) {
                     m.positions.push_back({0.5f, 0, 0});
                     m.triangles[1] = {0, 3, 8}; // was (0, 3, 1)
                     m.triangles.push_back({8, 3, 1});
                     m.triangles.push_back({0, 8, 1});
                 }),
         {},
         {{"zero area", 1}}},
        {"two cubes, one shell expected", joined(cube, unitCube({3, 0, 0})), {}, {{"shells", 1}}},
        {"two cubes, two shells expected", joined(cube, unitCube({3, 0, 0})), {2, false}, {}},
        {"inside out",
         changed(cube,
                 [](IndexedMesh& m) {
                     for (auto& t : m.triangles) {
                         flip(t);
                     }
                 }),
         {},
         {{"volume", 1}}},
        {"two tetrahedra on one edge", edgeSharers, {}, {{"overused edge", 1}}},
        {"index past the vertices", changed(cube, [](IndexedMesh& m) { m.triangles[5][2] = 8; }), {}, {{"index", 1}}},
    };
    for (const ClosedCase& c : cases) {
        const std::vector<std::string> problems = closedMeshProblems(c.mesh, c.check);
        std::string all;
        for (const std::string& problem : problems) {
            all += "\n  " + problem;
        }
        EXPECT_EQ(kindCounts(problems), c.expected) << c.name << all;
    }
}

TEST(ClosedMesh, ListsFiveProblemsOfAKindAndCountsTheRest) {
    // Ten loose triangles facing +z: 30 open edges, nothing else wrong.
    IndexedMesh loose;
    for (std::uint32_t k = 0; k < 10; ++k) {
        const float x = 3.0f * float(k);
        loose.positions.insert(loose.positions.end(), {{x, 0, 1}, {x + 1, 0, 1}, {x, 1, 1}});
        loose.triangles.push_back({3 * k, 3 * k + 1, 3 * k + 2});
    }
    const std::vector<std::string> problems = closedMeshProblems(loose, {10, false});
    EXPECT_EQ(kindCounts(problems), (std::map<std::string, int>{{"open edge", 6}}));
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.back(), "open edge: ... and 25 more");
}

TEST(ClosedMesh, VolumeAndShellsOfKnownSolids) {
    IndexedMesh insideOut = unitCube({5, -2, 7});
    for (auto& t : insideOut.triangles) {
        flip(t);
    }
    EXPECT_DOUBLE_EQ(signedVolume(tetrahedron()), 1.0 / 6);
    EXPECT_DOUBLE_EQ(signedVolume(unitCube({5, -2, 7})), 1.0);
    EXPECT_DOUBLE_EQ(signedVolume(insideOut), -1.0);
    EXPECT_EQ(shellCount(joined(joined(unitCube(), unitCube({2, 0, 0})), unitCube({0, 0, -5}))), 3u);
    // A vertex of the second cube at the same place as one of the first joins them.
    EXPECT_EQ(shellCount(joined(unitCube(), unitCube({1, 1, 1}))), 1u);
}

} // namespace
} // namespace testsupport
