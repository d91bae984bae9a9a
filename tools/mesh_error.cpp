// mesh_error: how far a simplified relief mesh strays from the full-resolution mesh of the same
// image, measured at every pixel. Run with --help for the usage.
//
// Works from the files alone (binary PLY with texture coordinates), so it checks what
// terrafold-cli wrote, not what the core meant to write. Image positions are integers, so
// coverage is decided exactly; only the interpolated points are floating point.
#include "tools/ply_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The exit statuses listed here are produced in run(): 0 or 1 depends on whether measure()
// recorded a fault, and 2 comes from a bad argument or an InputError. A change to one has to be
// carried over to the other.
constexpr const char* kHelp =
    R"(Usage: mesh_error FULL.ply SIMPLIFIED.ply [--vertical]

Measures how far a simplified relief mesh strays from the full-resolution mesh of the same
image. Both are binary PLY files written by terrafold-cli with --format ply --uv; FULL is the
run without simplification (one vertex per pixel). Every vertex of SIMPLIFIED must sit on a
pixel. Its triangles are laid over the pixel grid, and each pixel's point on the triangle that
covers it (barycentric, applied to the triangle's 3D vertices) is compared with the pixel's
own vertex in FULL.

  --vertical  the difference in z only: the measure for --surface plane
              (default: the 3D distance, the measure for cylinder and sphere)

Only meshes whose triangles all lie on the relief can be measured: no --solid, no --weld,
a whole image (no --region) and no holes (--nodata hole).

Prints: max_error E at pixel X Y, pixels P, uncovered U
(the first pixel in row order where the largest error is reached; -1 -1 when none is covered)
Exit status: 0 measured and every pixel covered; 1 SIMPLIFIED does not triangulate the pixels:
a pixel no triangle covers, a vertex off the pixel grid, triangles that overlap, have no area
in the image or are wound the other way (each told on stderr); 2 wrong arguments, or a file
that cannot be read or is not a mesh of one vertex per pixel.
)";

// A file that cannot be measured (exit status 2).
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Vec3 = std::array<double, 3>;

struct Mesh {
    // positions and st run in parallel, one entry per vertex in file order; the triangles index
    // both.
    std::vector<Vec3> positions;
    std::vector<std::array<double, 2>> st;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

// --- PLY -----------------------------------------------------------------------------------

// The vertices' x y z s t and the triangles of a binary little-endian PLY.
Mesh readPly(const std::string& path) {
    // Opened outside the try block, so that the message of this throw does not get the path put in
    // front twice.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw InputError(path + ": cannot be opened");
    }
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    try {
        const tools::PlyHeader header = tools::readPlyHeader(bytes);
        // The order of the names fixes the order of the values handed to the callback below: 0 to
        // 2 are the position, 3 and 4 the texture coordinates.
        static constexpr std::array<std::string_view, 5> kNames{"x", "y", "z", "s", "t"};
        std::array<int, 5> columns{};
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            columns[i] = header.vertices().find({kNames[i]});
            // A missing property has to be refused here: readPlyData looks columns up with at(),
            // and its std::out_of_range is not a std::runtime_error, so neither the catch below
            // nor run() would take it.
            if (columns[i] < 0) {
                throw std::runtime_error("the vertices have no property " + std::string(kNames[i]) +
                                         (i >= 3 ? " (write the meshes with --uv)" : ""));
            }
        }
        Mesh mesh;
        mesh.triangles = tools::readPlyData(bytes, header, columns, [&](std::span<const double> values) {
            // A NaN compares false with everything, so it would pass the tolerance test of
            // gridIndex and reach the conversion to an integer, and as an error it would spoil the
            // search for the maximum.
            if (!std::all_of(values.begin(), values.end(), [](double value) { return std::isfinite(value); })) {
                // The vertex is not stored yet, so the size of the list is its index.
                throw std::runtime_error("vertex " + std::to_string(mesh.positions.size()) + " is not finite");
            }
            mesh.positions.push_back({values[0], values[1], values[2]});
            mesh.st.push_back({values[3], values[4]});
        });
        return mesh;
    } catch (const std::runtime_error& error) {
        // Header and data errors arrive as std::runtime_error; as InputError with the path they
        // lead run() to exit status 2.
        throw InputError(path + ": " + error.what());
    }
}

// --- Pixels --------------------------------------------------------------------------------

struct Pixel {
    // Counted from the top left, y downwards, whereas the texture coordinate t runs upwards;
    // pixelOf turns one into the other.
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// A texture coordinate is a float: x / (w - 1) rounded, so a vertex is on a pixel when it is
// within a few float steps of one. A point a thousandth of a pixel away still counts, so that
// wide images keep working; anything a simplifier could insert between pixels is far more off.
std::optional<std::int64_t> gridIndex(double coordinate, std::int64_t steps) {
    // An image one pixel wide or high has a single index, whatever the coordinate says.
    if (steps == 0) {
        return 0;
    }
    const double scaled = coordinate * static_cast<double>(steps);
    const double nearest = std::round(scaled);
    // The second term takes over above about 2097 steps: 401 steps allow 0.001 of a pixel, 10000
    // steps allow about 0.0048.
    const double tolerance = std::max(1e-3, static_cast<double>(steps) * std::ldexp(1.0, -21));
    // With 401 steps a coordinate of 0.5 scales to 200.5, half a pixel from the nearest index, and
    // is refused. The range test refuses coordinates that round to an index outside the image.
    if (std::abs(scaled - nearest) > tolerance || nearest < 0 || nearest > static_cast<double>(steps)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(nearest);
}

// Empty when either coordinate is off the grid. The callers decide what that means: fullGrid gives
// up, measure records a fault and goes on.
std::optional<Pixel> pixelOf(const std::array<double, 2>& st, std::int64_t width, std::int64_t height) {
    const std::optional<std::int64_t> x = gridIndex(st[0], width - 1);
    const std::optional<std::int64_t> fromBottom = gridIndex(st[1], height - 1);
    if (!x || !fromBottom) {
        return std::nullopt;
    }
    // In an image 343 high, t = 1 gives 342 steps from the bottom and so row 0, and t = 0 gives
    // row 342.
    return Pixel{*x, height - 1 - *fromBottom};
}

// Columns (or rows) of the image: the smallest positive coordinate is one step, 1 / (n - 1).
std::int64_t gridSize(const Mesh& mesh, std::size_t axis) {
    double smallest = std::numeric_limits<double>::infinity();
    for (const auto& st : mesh.st) {
        if (st[axis] > 0) {
            smallest = std::min(smallest, st[axis]);
        }
    }
    // Without a positive coordinate all vertices share one column or row.
    if (std::isinf(smallest)) {
        return 1;
    }
    // The reciprocal is rounded because the stored coordinate is: 1/401 comes back as 401 steps,
    // which makes 402 columns.
    const double steps = std::round(1.0 / smallest);
    // Written as a negation so that a NaN would be refused too. The upper limit keeps width *
    // height within 64 bits, at most 1e18.
    if (!(steps >= 1 && steps < 1e9)) {
        throw InputError("FULL: its texture coordinates do not form a pixel grid");
    }
    return static_cast<std::int64_t>(steps) + 1;
}

std::string pixelText(const Pixel& p) {
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

// --- Measuring -----------------------------------------------------------------------------

struct FullGrid {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<Vec3> positions; // index y * width + x
    // Stays 0 when no triangle has an area; measure then leaves out the comparison of windings.
    int winding = 0;             // sign of the triangles' area in image space (x right, y down)
};

// Sorts the vertices of FULL by pixel, so that measure can look up a pixel's own point by index
// whatever order the file has them in. Throws InputError unless vertices and pixels match one to
// one.
FullGrid fullGrid(const Mesh& mesh) {
    FullGrid grid;
    grid.width = gridSize(mesh, 0);
    grid.height = gridSize(mesh, 1);
    const std::int64_t pixels = grid.width * grid.height;
    // Compared before anything is allocated by pixel count, so a stray tiny coordinate ends in
    // this message and not in a huge allocation.
    if (static_cast<std::int64_t>(mesh.positions.size()) != pixels) {
        throw InputError("FULL: " + std::to_string(mesh.positions.size()) +
                         " vertices, but its texture coordinates make a " + std::to_string(grid.width) + " x " +
                         std::to_string(grid.height) + " image");
    }
    // The vertex that has taken each pixel, -1 while it is free.
    std::vector<std::int64_t> owner(static_cast<std::size_t>(pixels), -1);
    grid.positions.resize(static_cast<std::size_t>(pixels));
    std::vector<Pixel> pixelOfVertex(mesh.positions.size());
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const std::optional<Pixel> p = pixelOf(mesh.st[i], grid.width, grid.height);
        if (!p) {
            throw InputError("FULL: vertex " + std::to_string(i) + " is not on a pixel");
        }
        const auto index = static_cast<std::size_t>(p->y * grid.width + p->x);
        // There are as many vertices as pixels, so if no two share a pixel, each pixel has one and
        // no entry of grid.positions is left unset.
        if (owner[index] >= 0) {
            throw InputError("FULL: vertices " + std::to_string(owner[index]) + " and " + std::to_string(i) +
                             " are both on pixel " + pixelText(*p));
        }
        owner[index] = static_cast<std::int64_t>(i);
        grid.positions[index] = mesh.positions[i];
        pixelOfVertex[i] = *p;
    }
    for (const auto& triangle : mesh.triangles) {
        const Pixel a = pixelOfVertex[triangle[0]];
        const Pixel b = pixelOfVertex[triangle[1]];
        const Pixel c = pixelOfVertex[triangle[2]];
        // Twice the signed area, exact in integers. With y downwards (0,0), (1,0), (0,1) gives +1,
        // which is clockwise as seen on the image.
        const std::int64_t area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // The first triangle with an area sets the winding for the whole mesh; the rest are not
        // looked at.
        if (area != 0) {
            grid.winding = area > 0 ? 1 : -1;
            break;
        }
    }
    return grid;
}

struct Result {
    // Means something only when at is set: with no pixel covered it is still 0.
    double maxError = 0;
    std::optional<Pixel> at;
    std::int64_t pixels = 0;
    std::int64_t uncovered = 0;
    std::optional<Pixel> firstUncovered;
    // One text per finding, for stderr. A single entry is enough to make the exit status 1.
    std::vector<std::string> faults;
};

// The x range [low, high] of row y where a * x + b >= 0, intersected with what is passed in.
void clampToHalfPlane(std::int64_t a, std::int64_t b, std::int64_t& low, std::int64_t& high) {
    // C++ division rounds towards zero, but the limits need rounding down: -5 / 2 is -2, the floor
    // is -3.
    const auto floorDiv = [](std::int64_t n, std::int64_t d) {
        const std::int64_t q = n / d;
        return (n % d != 0 && ((n < 0) != (d < 0))) ? q - 1 : q;
    };
    if (a > 0) {
        // For 2x - 5 >= 0 the floor of -5 / 2 is -3, so low becomes 3, the first integer from 2.5
        // up.
        low = std::max(low, -floorDiv(b, a)); // x >= ceil(-b / a)
    } else if (a < 0) {
        // For -2x + 5 >= 0 the floor of 5 / 2 is 2, so high becomes 2, the last integer up to 2.5.
        high = std::min(high, floorDiv(b, -a)); // x <= floor(b / -a)
    } else if (b < 0) {
        // No x satisfies this row. The range is made empty and stays so, since further clamps only
        // raise low or lower high.
        high = low - 1;
    }
}

// Goes through the triangles row by row and finds the covered pixels of each row from the three
// edges, without testing pixels one at a time. Edges count as inside, so a pixel on a shared edge
// is measured in each triangle that touches it. Faults are collected instead of thrown, so that
// one run reports them together with the measurement.
Result measure(const FullGrid& grid, const Mesh& simplified, bool vertical) {
    Result result;
    const std::int64_t width = grid.width;
    const std::int64_t height = grid.height;
    result.pixels = width * height;

    // Runs parallel to the simplified vertices; an empty entry is a vertex off the grid.
    std::vector<std::optional<Pixel>> pixels(simplified.positions.size());
    std::size_t offGrid = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = pixelOf(simplified.st[i], width, height);
        // The count goes up for each vertex off the grid, but only the first five are described;
        // the total follows below.
        if (!pixels[i] && offGrid++ < 5) {
            std::ostringstream text;
            text.precision(9);
            text << "vertex " << i << " is not on a pixel: s " << simplified.st[i][0] << " t " << simplified.st[i][1];
            result.faults.push_back(text.str());
        }
    }
    if (offGrid > 5) {
        result.faults.push_back(std::to_string(offGrid) + " vertices in all are not on a pixel");
    }

    std::vector<bool> covered(static_cast<std::size_t>(result.pixels), false);
    // Index of the pixel with the largest error, -1 until one is measured, so that an error of 0
    // is recorded as well.
    std::int64_t bestIndex = -1;
    std::int64_t coveredArea = 0; // twice the area, summed over the triangles
    std::size_t flat = 0;
    std::size_t reversed = 0;
    for (const auto& triangle : simplified.triangles) {
        // Such a triangle has no exact place on the pixels. Pixels that only it would have covered
        // are reported as uncovered.
        if (!pixels[triangle[0]] || !pixels[triangle[1]] || !pixels[triangle[2]]) {
            continue;
        }
        const Pixel a = *pixels[triangle[0]];
        const Pixel b = *pixels[triangle[1]];
        const Pixel c = *pixels[triangle[2]];
        // The same formula as in fullGrid, so that the signs can be compared.
        const std::int64_t area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // Skipped before the division by the area further down.
        if (area == 0) {
            ++flat;
            continue;
        }
        // A reversed triangle is counted but still measured, because sign evens out the winding
        // below.
        if (grid.winding != 0 && (area > 0 ? 1 : -1) != grid.winding) {
            ++reversed;
        }
        coveredArea += std::abs(area);
        const int sign = area > 0 ? 1 : -1;
        const Vec3& pa = simplified.positions[triangle[0]];
        const Vec3& pb = simplified.positions[triangle[1]];
        const Vec3& pc = simplified.positions[triangle[2]];
        // Edge function of the edge from p to q at (x, y), signed so that the inside is >= 0:
        // sign * ((q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x)) = ex * x + (ey * y + e0).
        const auto edge = [sign](const Pixel& p, const Pixel& q, std::int64_t y) {
            const std::int64_t ex = -sign * (q.y - p.y);
            const std::int64_t e0 = sign * ((q.x - p.x) * (y - p.y) + (q.y - p.y) * p.x);
            return std::pair{ex, e0};
        };
        const std::int64_t top = std::min({a.y, b.y, c.y});
        const std::int64_t bottom = std::max({a.y, b.y, c.y});
        for (std::int64_t y = top; y <= bottom; ++y) {
            // Weight of a vertex: the edge function of the opposite edge.
            const auto [ax, a0] = edge(b, c, y);
            const auto [bx, b0] = edge(c, a, y);
            const auto [cx, c0] = edge(a, b, y);
            // Starts from the triangle's own columns, and the clamps only narrow that. In the
            // example, 12 - 4x >= 0 cuts 0 to 4 down to 0 to 3.
            std::int64_t low = std::min({a.x, b.x, c.x});
            std::int64_t high = std::max({a.x, b.x, c.x});
            clampToHalfPlane(ax, a0, low, high);
            clampToHalfPlane(bx, b0, low, high);
            clampToHalfPlane(cx, c0, low, high);
            for (std::int64_t x = low; x <= high; ++x) {
                const double wa = static_cast<double>(ax * x + a0);
                const double wb = static_cast<double>(bx * x + b0);
                const double wc = static_cast<double>(cx * x + c0);
                const double total = static_cast<double>(std::abs(area));
                Vec3 point{};
                for (std::size_t k = 0; k < 3; ++k) {
                    // The weights sum to total, so this is the barycentric mean. At x = 1 of the
                    // example they are 8, 4 and 4 of 16: half of a and a quarter each of b and c.
                    point[k] = (wa * pa[k] + wb * pb[k] + wc * pc[k]) / total;
                }
                // The index stays inside the grid because pixelOf admits only vertices within the
                // image. It follows the order of FullGrid::positions.
                const std::int64_t index = y * width + x;
                const Vec3& own = grid.positions[static_cast<std::size_t>(index)];
                const double error = vertical ? std::abs(point[2] - own[2])
                                              : std::hypot(point[0] - own[0], point[1] - own[1], point[2] - own[2]);
                covered[static_cast<std::size_t>(index)] = true;
                // On equal errors the lower index wins, so the pixel reported does not depend on
                // the order of the triangles.
                if (bestIndex < 0 || error > result.maxError || (error == result.maxError && index < bestIndex)) {
                    result.maxError = error;
                    bestIndex = index;
                }
            }
        }
    }
    if (bestIndex >= 0) {
        // Undoes y * width + x: at width 402, index 16180 is column 100 of row 40.
        result.at = Pixel{bestIndex % width, bestIndex / width};
    }
    for (std::int64_t index = 0; index < result.pixels; ++index) {
        if (!covered[static_cast<std::size_t>(index)]) {
            if (result.uncovered++ == 0) {
                result.firstUncovered = Pixel{index % width, index / width};
            }
        }
    }
    if (result.uncovered > 0) {
        result.faults.push_back(std::to_string(result.uncovered) + " pixels are covered by no triangle, the first " +
                                pixelText(*result.firstUncovered));
    }
    // Triangles on pixels all lie inside the image, so more area than the image means overlap.
    const std::int64_t imageArea = 2 * (width - 1) * (height - 1);
    if (coveredArea > imageArea) {
        result.faults.push_back("triangles overlap: twice their area is " + std::to_string(coveredArea) +
                                ", twice the image's " + std::to_string(imageArea));
    }
    if (flat > 0) {
        result.faults.push_back(std::to_string(flat) + " triangles have no area in the image");
    }
    if (reversed > 0) {
        result.faults.push_back(std::to_string(reversed) + " triangles are wound against the full mesh's");
    }
    return result;
}

// Reads the arguments, then the two files, and turns the outcome into the exit status described in
// kHelp. Options may stand before, between or after the files.
int run(int argc, char** argv) {
    std::vector<std::string> files;
    bool vertical = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--vertical") {
            // Taken anywhere on the command line; repeating it changes nothing.
            vertical = true;
        } else if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
            // A lone "-" does not end up here; it counts as a file name.
            std::fprintf(stderr, "mesh_error: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        std::fputs("Usage: mesh_error FULL.ply SIMPLIFIED.ply [--vertical] (see --help)\n", stderr);
        return 2;
    }
    try {
        // The mesh read here is a temporary that is gone before SIMPLIFIED is read; the grid keeps
        // its own copy of the positions.
        const FullGrid grid = fullGrid(readPly(files[0]));
        const Result result = measure(grid, readPly(files[1]), vertical);
        const std::string at = result.at ? pixelText(*result.at) : "-1 -1";
        // The measurement goes to stdout even when there are faults, which go to stderr, so a
        // script can read the one line either way.
        std::printf("max_error %.9g at pixel %s, pixels %lld, uncovered %lld\n", result.maxError, at.c_str(),
                    static_cast<long long>(result.pixels), static_cast<long long>(result.uncovered));
        for (const std::string& fault : result.faults) {
            std::fprintf(stderr, "mesh_error: %s\n", fault.c_str());
        }
        return result.faults.empty() ? 0 : 1;
    } catch (const InputError& error) {
        std::fprintf(stderr, "mesh_error: %s\n", error.what());
        return 2;
    } catch (const std::bad_alloc&) {
        std::fputs("mesh_error: out of memory\n", stderr);
        return 2;
    }
}

} // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}
