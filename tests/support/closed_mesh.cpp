// The closed-solid check: edges, areas, welded positions, pieces and orientation.
#include "tests/support/closed_mesh.h"

#include <bit>
#include <cstdint>
#include <map>
#include <numeric>
#include <sstream>

namespace testsupport {

namespace {

constexpr std::size_t kListedPerKind = 5;

using PositionBits = std::array<std::uint32_t, 3>;

// Comparing bits instead of floats gives the map a strict order even for NaN, and makes 0.0 and
// -0.0 two different positions.
PositionBits bitsOf(const std::array<float, 3>& p) {
    return {std::bit_cast<std::uint32_t>(p[0]), std::bit_cast<std::uint32_t>(p[1]), std::bit_cast<std::uint32_t>(p[2])};
}

std::string pointText(const std::array<float, 3>& p) {
    std::ostringstream text;
    text << '(' << p[0] << ", " << p[1] << ", " << p[2] << ')';
    return text.str();
}

// Collects problems, keeping the first few of each kind and counting the rest.
class ProblemList {
public:
    // The count goes up even when the line is not kept, so lines() can tell how many were left
    // out. The first problem of a kind is always kept, so an empty lines() means that nothing was
    // added.
    void add(const std::string& kind, const std::string& details) {
        if (++m_counts[kind] <= kListedPerKind) {
            m_lines.push_back(kind + ": " + details);
        }
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> all = m_lines;
        // The summary lines come after all the kept ones, in alphabetical order of kind. With 30
        // open edges, 5 are listed and the last line says "and 25 more".
        for (const auto& [kind, count] : m_counts) {
            if (count > kListedPerKind) {
                all.push_back(kind + ": ... and " + std::to_string(count - kListedPerKind) + " more");
            }
        }
        return all;
    }

private:
    std::vector<std::string> m_lines;
    std::map<std::string, std::size_t> m_counts;
};

// For each vertex the first vertex with the same position bits.
std::vector<std::uint32_t> weldedIndices(const IndexedMesh& mesh) {
    std::vector<std::uint32_t> welded(mesh.positions.size());
    std::map<PositionBits, std::uint32_t> first;
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        // try_emplace leaves an existing entry alone and returns it, so a repeated position gets
        // the lowest index that has it: if vertex 8 copies vertex 0, welded[8] is 0. A vertex with
        // no earlier twin maps to itself.
        welded[i] = first.try_emplace(bitsOf(mesh.positions[i]), static_cast<std::uint32_t>(i)).first->second;
    }
    return welded;
}

// Union-find over the vertices: each starts as its own root, joins merge the trees, and the roots
// left at the end are the pieces. A vertex that no triangle uses stays a root and counts as one.
std::size_t countPieces(const IndexedMesh& mesh, const std::vector<std::uint32_t>& welded) {
    std::vector<std::uint32_t> parent(mesh.positions.size());
    std::iota(parent.begin(), parent.end(), 0u);
    const auto root = [&](std::uint32_t v) {
        while (parent[v] != v) {
            // Pointing v at its grandparent shortens the path for later lookups without changing
            // the root.
            parent[v] = parent[parent[v]];
            v = parent[v];
        }
        return v;
    };
    const auto join = [&](std::uint32_t a, std::uint32_t b) { parent[root(a)] = root(b); };
    // Tying each vertex to its welded one lets pieces connect through a seam or a single shared
    // corner, although their triangles use different indices.
    for (std::size_t v = 0; v < welded.size(); ++v) {
        join(static_cast<std::uint32_t>(v), welded[v]);
    }
    for (const auto& t : mesh.triangles) {
        // Two joins are enough to connect three corners; the third edge would add nothing.
        join(t[0], t[1]);
        join(t[1], t[2]);
    }
    std::size_t pieces = 0;
    for (std::uint32_t v = 0; v < parent.size(); ++v) {
        pieces += root(v) == v ? 1 : 0;
    }
    return pieces;
}

} // namespace

// Each triangle adds the signed volume of the tetrahedron it forms with the origin. On a closed
// mesh the parts outside the solid cancel, so its place does not matter, and flipping all
// triangles only changes the sign. For the corners (1,0,0), (0,1,0), (0,0,1) the determinant is 1,
// which gives 1/6.
double signedVolume(const IndexedMesh& mesh) {
    double sixTimes = 0;
    for (const auto& t : mesh.triangles) {
        const auto& a = mesh.positions[t[0]];
        const auto& b = mesh.positions[t[1]];
        const auto& c = mesh.positions[t[2]];
        const double ax = a[0], ay = a[1], az = a[2];
        const double bx = b[0], by = b[1], bz = b[2];
        const double cx = c[0], cy = c[1], cz = c[2];
        sixTimes += ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
    }
    return sixTimes / 6;
}

std::size_t shellCount(const IndexedMesh& mesh) {
    return countPieces(mesh, weldedIndices(mesh));
}

std::vector<std::string> closedMeshProblems(const IndexedMesh& mesh, const ClosedCheck& check) {
    ProblemList problems;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        for (const std::uint32_t v : mesh.triangles[t]) {
            if (v >= mesh.positions.size()) {
                problems.add("index", "triangle " + std::to_string(t) + " uses vertex " + std::to_string(v) + " of " +
                                          std::to_string(mesh.positions.size()));
            }
        }
    }
    // The steps below use the triangle indices to look up positions without checking them, so a
    // bad index has to end the check here.
    if (!problems.lines().empty()) {
        return problems.lines();
    }

    const std::vector<std::uint32_t> welded = weldedIndices(mesh);
    if (!check.allowSharedPositions) {
        for (std::size_t v = 0; v < welded.size(); ++v) {
            if (welded[v] != v) {
                problems.add("shared position", "vertices " + std::to_string(welded[v]) + " and " + std::to_string(v) +
                                                    " at " + pointText(mesh.positions[v]));
            }
        }
    }

    // Per edge of welded vertices {low, high}: how often triangles run low -> high and high -> low.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::array<std::size_t, 2>> edges;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        const auto& tri = mesh.triangles[t];
        const auto& a = mesh.positions[tri[0]];
        const auto& b = mesh.positions[tri[1]];
        const auto& c = mesh.positions[tri[2]];
        const double ux = double(b[0]) - a[0], uy = double(b[1]) - a[1], uz = double(b[2]) - a[2];
        const double vx = double(c[0]) - a[0], vy = double(c[1]) - a[1], vz = double(c[2]) - a[2];
        // The edge vectors are taken in double, and only an exact zero in all three components
        // counts, so a very thin triangle is not reported.
        if (uy * vz - uz * vy == 0 && uz * vx - ux * vz == 0 && ux * vy - uy * vx == 0) {
            problems.add("zero area", "triangle " + std::to_string(t) + " " + pointText(a) + " " + pointText(b) + " " +
                                          pointText(c));
        }
        for (std::size_t i = 0; i < 3; ++i) {
            const std::uint32_t from = welded[tri[i]];
            const std::uint32_t to = welded[tri[(i + 1) % 3]];
            // The key is the same for both directions and the slot tells them apart: a triangle
            // running 7 to 3 counts in slot 1 of {3, 7}, its neighbour running 3 to 7 in slot 0. A
            // sound edge ends up with one use in each.
            ++edges[{std::min(from, to), std::max(from, to)}][from <= to ? 0 : 1];
        }
    }
    for (const auto& [edge, uses] : edges) {
        const std::string name = "vertices " + std::to_string(edge.first) + "-" + std::to_string(edge.second) + " " +
                                 pointText(mesh.positions[edge.first]) + "-" + pointText(mesh.positions[edge.second]);
        const std::size_t total = uses[0] + uses[1];
        if (total == 1) {
            problems.add("open edge", name);
        } else if (total > 2) {
            problems.add("overused edge", name + " of " + std::to_string(total) + " triangles");
        } else if (uses[0] != 1) {
            problems.add("one-way edge", name);
        }
    }

    const std::size_t shells = countPieces(mesh, welded);
    if (shells != check.expectedShells) {
        problems.add("shells", std::to_string(shells) + " pieces, expected " + std::to_string(check.expectedShells));
    }
    const double volume = signedVolume(mesh);
    // Written as a negation so that a NaN volume, which compares false with everything, is
    // reported too.
    if (!(volume > 0)) {
        std::ostringstream text;
        text << "signed volume " << volume << " is not positive";
        problems.add("volume", text.str());
    }
    return problems.lines();
}

} // namespace testsupport
