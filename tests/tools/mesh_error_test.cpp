// tools/mesh_error on hand-written PLY files whose errors are known by construction: a 5 x 4
// image on a tilted plane (optionally one pixel raised) or on a sheet bent around the vertical,
// against simplified meshes laid over its pixels. Then the tool holds terrafold-cli --max-error
// to its bound over surfaces, sizes and images.
#include "tests/support/bmp_builder.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <vector>

namespace {

using testsupport::TempDir;

static_assert(std::endian::native == std::endian::little, "the PLY writer copies values as they are in memory");

// --- Running the tool ----------------------------------------------------------------------

using ToolResult = testsupport::CommandResult;

ToolResult runProgram(const std::string& program, const std::string& args, const TempDir& dir) {
    return testsupport::runCommand(program + " " + args, dir);
}

ToolResult runTool(const std::string& args, const TempDir& dir) {
    return runProgram(MESH_ERROR_PATH, args, dir);
}

struct Measured {
    double error = -1;
    long long x = -2;
    long long y = -2;
    long long pixels = -1;
    long long uncovered = -1;
};

// Reads the tool's one line; fails the test when it is not there.
Measured parse(const std::string& out) {
    Measured m;
    const int got = std::sscanf(out.c_str(), "max_error %lf at pixel %lld %lld, pixels %lld, uncovered %lld\n",
                                &m.error, &m.x, &m.y, &m.pixels, &m.uncovered);
    EXPECT_EQ(got, 5) << "output: " << out;
    return m;
}

// --- Writing PLY ---------------------------------------------------------------------------

struct PlyVertex {
    std::array<double, 3> position;
    double s;
    double t;
};

struct PlyMesh {
    std::vector<PlyVertex> vertices;
    std::vector<std::vector<std::uint32_t>> faces;
};

struct PlyLayout {
    bool normals = false; // nx ny nz between z and s, as terrafold-cli --normals writes them
    bool doubles = false; // positions as doubles, the list count as ushort
    bool uv = true;
};

template <typename T>
void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

std::string plyBytes(const PlyMesh& mesh, PlyLayout layout = {}) {
    const char* real = layout.doubles ? "double" : "float";
    std::string out = "ply\nformat binary_little_endian 1.0\ncomment written by hand\nelement vertex " +
                      std::to_string(mesh.vertices.size()) + "\n";
    for (const char* name : {"x", "y", "z"}) {
        out += std::string("property ") + real + " " + name + "\n";
    }
    if (layout.normals) {
        out += "property float nx\nproperty float ny\nproperty float nz\n";
    }
    if (layout.uv) {
        out += "property float s\nproperty float t\n";
    }
    out += "element face " + std::to_string(mesh.faces.size()) + "\n";
    out += layout.doubles ? "property list ushort uint vertex_indices\n" : "property list uchar uint vertex_indices\n";
    out += "end_header\n";
    for (const PlyVertex& v : mesh.vertices) {
        for (const double c : v.position) {
            if (layout.doubles) {
                put(out, c);
            } else {
                put(out, static_cast<float>(c));
            }
        }
        if (layout.normals) {
            put(out, 0.0f);
            put(out, 0.0f);
            put(out, 1.0f);
        }
        if (layout.uv) {
            put(out, static_cast<float>(v.s));
            put(out, static_cast<float>(v.t));
        }
    }
    for (const auto& face : mesh.faces) {
        if (layout.doubles) {
            put(out, static_cast<std::uint16_t>(face.size()));
        } else {
            put(out, static_cast<std::uint8_t>(face.size()));
        }
        for (const std::uint32_t index : face) {
            put(out, index);
        }
    }
    return out;
}

// --- The image and its meshes --------------------------------------------------------------

constexpr int kWidth = 5;
constexpr int kHeight = 4;

enum class Surface {
    Tilted, // z = 1 + 2x + 3y: no simplification error anywhere
    Spiked, // Tilted with pixel (1, 2) raised by 3
    Bent,   // columns on a bend around the z axis: (10, 0), (7, 7), (0, 10), (-7, 7), (-10, 0); z = y
};

struct Pixel {
    int x;
    int y;
};

constexpr Pixel kSpike{1, 2};

std::array<double, 3> positionOf(Surface surface, Pixel p) {
    if (surface == Surface::Bent) {
        constexpr std::array<double, kWidth> kX{10, 7, 0, -7, -10};
        constexpr std::array<double, kWidth> kY{0, 7, 10, 7, 0};
        return {kX[static_cast<std::size_t>(p.x)], kY[static_cast<std::size_t>(p.x)], static_cast<double>(p.y)};
    }
    const double raise = surface == Surface::Spiked && p.x == kSpike.x && p.y == kSpike.y ? 3 : 0;
    return {10.0 * p.x, 10.0 * (kHeight - 1 - p.y), 1 + 2 * p.x + 3 * p.y + raise};
}

PlyVertex vertexAt(Surface surface, Pixel p) {
    return {positionOf(surface, p), static_cast<double>(p.x) / (kWidth - 1),
            static_cast<double>(kHeight - 1 - p.y) / (kHeight - 1)};
}

// One vertex a pixel in row order, each cell split into two triangles wound the same way in the
// image (clockwise with y down).
PlyMesh fullMesh(Surface surface) {
    PlyMesh mesh;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            mesh.vertices.push_back(vertexAt(surface, {x, y}));
        }
    }
    for (std::uint32_t y = 0; y + 1 < kHeight; ++y) {
        for (std::uint32_t x = 0; x + 1 < kWidth; ++x) {
            const std::uint32_t i = y * kWidth + x;
            mesh.faces.push_back({i, i + kWidth, i + 1});
            mesh.faces.push_back({i + 1, i + kWidth, i + kWidth + 1});
        }
    }
    return mesh;
}

struct Layout {
    std::vector<Pixel> pixels;
    std::vector<std::vector<std::uint32_t>> faces;
};

constexpr Pixel kTL{0, 0};
constexpr Pixel kBL{0, kHeight - 1};
constexpr Pixel kTR{kWidth - 1, 0};
constexpr Pixel kBR{kWidth - 1, kHeight - 1};

enum class Simplified {
    Full,     // the full mesh itself
    Backward, // the full mesh, its triangles in reverse order
    Corners,  // two triangles over the four corners
    Fan,      // the corners around the spike's pixel
    Half,     // the first triangle of Corners alone
    Reversed, // Corners with the first triangle wound the other way
    Overlap,  // Corners with the first triangle twice
    Sliver,   // Corners and a triangle along the top row
};

PlyMesh simplifiedMesh(Simplified kind, Surface surface) {
    if (kind == Simplified::Full || kind == Simplified::Backward) {
        PlyMesh mesh = fullMesh(surface);
        if (kind == Simplified::Backward) {
            std::reverse(mesh.faces.begin(), mesh.faces.end());
        }
        return mesh;
    }
    const Layout corners{{kTL, kBL, kTR, kBR}, {{0, 1, 2}, {2, 1, 3}}};
    Layout layout = corners;
    switch (kind) {
    case Simplified::Fan:
        layout = {{kTL, kBL, kBR, kTR, kSpike}, {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}};
        break;
    case Simplified::Half:
        layout.faces.pop_back();
        break;
    case Simplified::Reversed:
        layout.faces[0] = {0, 2, 1};
        break;
    case Simplified::Overlap:
        layout.faces.push_back({0, 1, 2});
        break;
    case Simplified::Sliver:
        layout.pixels.push_back({2, 0});
        layout.faces.push_back({0, 4, 2});
        break;
    default:
        break;
    }
    PlyMesh mesh;
    for (const Pixel& p : layout.pixels) {
        mesh.vertices.push_back(vertexAt(surface, p));
    }
    mesh.faces = layout.faces;
    return mesh;
}

// --- Measured meshes -----------------------------------------------------------------------

struct Case {
    const char* name;
    Surface surface;
    Simplified simplified;
    bool vertical;
    int status;
    double error; // expected max_error, to within kTolerance
    int x;        // expected pixel; -1: any (equal errors that rounding may tell apart)
    int y;
    long long uncovered;
    const char* message = ""; // on stderr; "" for none at all
    PlyLayout layout = {};    // of both files
    int movedVertex = -1;     // a vertex of the simplified mesh given texture coordinates s, t
    double s = 0;
    double t = 0;
};

// Positions are floats of at most 23 in size; their rounding stays far below this.
constexpr double kTolerance = 1e-5;

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

const std::vector<Case> kCases = {
    {"TheFullMeshItself", Surface::Spiked, Simplified::Full, true, 0, 0, 0, 0, 0},
    // Of equal errors the first pixel in row order is told, whatever the order of the triangles.
    {"TheFullMeshBackward", Surface::Spiked, Simplified::Backward, true, 0, 0, 0, 0, 0},
    {"CornersOfAPlane", Surface::Tilted, Simplified::Corners, true, 0, 0, -1, -1, 0},
    {"CornersOfAPlaneIn3D", Surface::Tilted, Simplified::Corners, false, 0, 0, -1, -1, 0},
    {"FanOfAPlane", Surface::Tilted, Simplified::Fan, true, 0, 0, -1, -1, 0},
    // The raised pixel is no vertex: its own height is the error.
    {"SpikeMissed", Surface::Spiked, Simplified::Corners, true, 0, 3, kSpike.x, kSpike.y, 0},
    {"SpikeMissedIn3D", Surface::Spiked, Simplified::Corners, false, 0, 3, kSpike.x, kSpike.y, 0},
    // The raised pixel is a vertex: it lifts its triangles. Largest elsewhere at (2, 2), in the
    // triangle (4, 3) (4, 0) (1, 2) with weight (4 - x) / 3 = 2/3 there: 3 * 2/3.
    {"SpikeAsVertexLiftsItsTriangles", Surface::Spiked, Simplified::Fan, true, 0, 2, 2, 2, 0},
    // Column 2 interpolates the bend's ends (10, 0) and (-10, 0) halfway: (0, 0) against its own
    // (0, 10), in every row, at the same z.
    {"BendIn3D", Surface::Bent, Simplified::Corners, false, 0, 10, 2, -1, 0},
    {"BendVertical", Surface::Bent, Simplified::Corners, true, 0, 0, -1, -1, 0},
    {"ReadsPropertiesByName", Surface::Spiked, Simplified::Corners, true, 0, 3, kSpike.x, kSpike.y, 0, "",
     PlyLayout{true, true, true}},
    // Pixels beyond the diagonal (0, 3)-(4, 0), 3x + 4y > 12: 2 in row 1, 3 in row 2, 4 in row 3.
    {"MissingTriangle", Surface::Spiked, Simplified::Half, true, 1, 3, kSpike.x, kSpike.y, 9,
     "9 pixels are covered by no triangle, the first 3 1"},
    {"VertexBetweenPixels",
     Surface::Tilted,
     Simplified::Corners,
     true,
     1,
     0,
     -1,
     -1,
     -1,
     "is not on a pixel",
     {},
     2,
     0.6,
     0},
    {"VertexBeyondTheImage",
     Surface::Tilted,
     Simplified::Corners,
     true,
     1,
     0,
     -1,
     -1,
     -1,
     "is not on a pixel",
     {},
     2,
     1.25,
     1},
    {"VertexBelowTheImage",
     Surface::Tilted,
     Simplified::Corners,
     true,
     1,
     0,
     -1,
     -1,
     -1,
     "is not on a pixel",
     {},
     1,
     0,
     -1.0 / 3},
    // A vertex moved to another pixel: (4, 0) placed on (4, 1) leaves row 0 beyond x = 0 bare.
    {"VertexOnAnotherPixel",
     Surface::Tilted,
     Simplified::Corners,
     true,
     1,
     0,
     -1,
     -1,
     4,
     "4 pixels are covered by no triangle, the first 1 0",
     {},
     2,
     1,
     2.0 / 3},
    {"ReversedTriangle", Surface::Tilted, Simplified::Reversed, true, 1, 0, -1, -1, 0,
     "1 triangles are wound against the full mesh's"},
    {"OverlappingTriangles", Surface::Tilted, Simplified::Overlap, true, 1, 0, -1, -1, 0,
     "triangles overlap: twice their area is 36, twice the image's 24"},
    {"TriangleWithoutArea", Surface::Tilted, Simplified::Sliver, true, 1, 0, -1, -1, 0,
     "1 triangles have no area in the image"},
};

class MeshError : public testing::TestWithParam<Case> {};

TEST_P(MeshError, Measures) {
    const Case& c = GetParam();
    TempDir dir;
    PlyMesh simplified = simplifiedMesh(c.simplified, c.surface);
    if (c.movedVertex >= 0) {
        simplified.vertices[static_cast<std::size_t>(c.movedVertex)].s = c.s;
        simplified.vertices[static_cast<std::size_t>(c.movedVertex)].t = c.t;
    }
    testsupport::writeText(dir.file("full.ply"), plyBytes(fullMesh(c.surface), c.layout));
    testsupport::writeText(dir.file("simplified.ply"), plyBytes(simplified, c.layout));

    const ToolResult result =
        runTool(dir.file("full.ply") + " " + dir.file("simplified.ply") + (c.vertical ? " --vertical" : ""), dir);
    EXPECT_EQ(result.status, c.status) << result.err;
    if (std::string(c.message).empty()) {
        EXPECT_EQ(result.err, "");
    } else {
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    const Measured m = parse(result.out);
    EXPECT_EQ(m.pixels, kWidth * kHeight);
    if (c.uncovered >= 0) {
        EXPECT_EQ(m.uncovered, c.uncovered);
    }
    if (c.movedVertex >= 0) {
        return; // what is left of the mesh is not measured against a known value
    }
    EXPECT_NEAR(m.error, c.error, kTolerance);
    if (c.x >= 0) {
        EXPECT_EQ(m.x, c.x);
    }
    if (c.y >= 0) {
        EXPECT_EQ(m.y, c.y);
    }
}

INSTANTIATE_TEST_SUITE_P(MeshError, MeshError, testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Files that cannot be measured ---------------------------------------------------------

struct BadInput {
    const char* name;
    std::string full;
    std::string simplified;
    const char* message;
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

std::vector<BadInput> badInputs() {
    const std::string full = plyBytes(fullMesh(Surface::Tilted));
    const std::string corners = plyBytes(simplifiedMesh(Simplified::Corners, Surface::Tilted));
    PlyMesh rowShort = fullMesh(Surface::Tilted);
    rowShort.vertices.pop_back();
    rowShort.faces.pop_back();
    PlyMesh twice = fullMesh(Surface::Tilted);
    twice.vertices[1] = twice.vertices[0];
    PlyMesh quad = simplifiedMesh(Simplified::Corners, Surface::Tilted);
    quad.faces = {{0, 1, 3, 2}};
    PlyMesh farIndex = simplifiedMesh(Simplified::Corners, Surface::Tilted);
    farIndex.faces[1][2] = 4;
    return {
        {"FullWithoutAPixel", plyBytes(rowShort), corners,
         "FULL: 19 vertices, but its texture coordinates make a 5 x 4"},
        {"FullWithAPixelTwice", plyBytes(twice), corners, "FULL: vertices 0 and 1 are both on pixel 0 0"},
        {"NoTextureCoordinates", full,
         plyBytes(simplifiedMesh(Simplified::Corners, Surface::Tilted), {false, false, false}),
         "the vertices have no property s (write the meshes with --uv)"},
        {"Truncated", full, corners.substr(0, corners.size() - 1), "truncated: 4 bytes needed"},
        {"BytesLeftOver", full, corners + "x", "1 bytes after the last element"},
        {"Ascii", replaced(full, "binary_little_endian", "ascii"), corners,
         "only 'format binary_little_endian 1.0' is read"},
        {"NoEndOfHeader", full, replaced(corners, "end_header", "end_headers"), "unknown keyword 'end_headers'"},
        {"NotPly", "solid\n", corners, "not a PLY file"},
        {"Quad", full, plyBytes(quad), "face 0 has 4 vertices, not a triangle"},
        {"IndexOutOfRange", full, plyBytes(farIndex), "face 1: index 4 out of range for 4 vertices"},
    };
}

class MeshErrorInput : public testing::TestWithParam<BadInput> {};

TEST_P(MeshErrorInput, IsRefused) {
    const BadInput& c = GetParam();
    TempDir dir;
    testsupport::writeText(dir.file("full.ply"), c.full);
    testsupport::writeText(dir.file("simplified.ply"), c.simplified);
    const ToolResult result = runTool(dir.file("full.ply") + " " + dir.file("simplified.ply"), dir);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(MeshError, MeshErrorInput, testing::ValuesIn(badInputs()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(MeshErrorArguments, AreChecked) {
    TempDir dir;
    testsupport::writeText(dir.file("full.ply"), plyBytes(fullMesh(Surface::Tilted)));
    const std::string full = dir.file("full.ply");
    const struct {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {full, 2, "Usage: mesh_error FULL.ply SIMPLIFIED.ply"},
        {full + " " + full + " " + full, 2, "Usage: mesh_error FULL.ply SIMPLIFIED.ply"},
        {full + " " + full + " --vertcal", 2, "unknown option --vertcal"},
        {full + " " + dir.file("missing.ply"), 2, "missing.ply: cannot be opened"},
    };
    for (const auto& c : cases) {
        const ToolResult result = runTool(c.args, dir);
        EXPECT_EQ(result.status, c.status) << c.args;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.args << ": " << result.err;
    }
    const ToolResult help = runTool("--help", dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("no --solid, no --weld"), std::string::npos) << help.out;
}

// --- terrafold-cli --max-error -------------------------------------------------------------

struct SurfaceRun {
    const char* name;
    const char* options;
    bool vertical;
};

const SurfaceRun kSurfaces[] = {
    {"Plane", "--surface plane", true},
    {"Cylinder", "--surface cylinder --u 200", false},
    {"Sphere", "--surface sphere --u 100 --v 100", false},
};

struct Size {
    int width;
    int height;
};

const Size kSizes[] = {{2, 2}, {3, 3}, {17, 9}, {100, 80}};

enum class Image { Flat, Spike, Ramp, Noise };

const char* imageName(Image image) {
    switch (image) {
    case Image::Flat:
        return "Flat";
    case Image::Spike:
        return "Spike";
    case Image::Ramp:
        return "Ramp";
    case Image::Noise:
        return "Noise";
    }
    return "";
}

std::vector<std::uint32_t> pixelValues(Image image, Size size) {
    std::vector<std::uint32_t> values;
    std::uint32_t state = 12345;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            switch (image) {
            case Image::Flat:
                values.push_back(1000);
                break;
            case Image::Spike:
                values.push_back(x == size.width / 3 && y == size.height / 2 ? 5000 : 0);
                break;
            case Image::Ramp:
                values.push_back(static_cast<std::uint32_t>(100 * x + 37 * y));
                break;
            case Image::Noise:
                state = state * 1664525u + 1013904223u;
                values.push_back(state >> 8);
                break;
            }
        }
    }
    return values;
}

// Shown for a failed run instead of the bytes of the parameters.
void PrintTo(const SurfaceRun& surface, std::ostream* out) {
    *out << surface.options;
}
void PrintTo(const Size& size, std::ostream* out) {
    *out << size.width << " x " << size.height;
}
void PrintTo(Image image, std::ostream* out) {
    *out << imageName(image);
}

using Run = std::tuple<SurfaceRun, Size, Image, double>;

// Outputs are floats: coordinates under 300 in size are each off by at most 300 * 2^-24 (2e-5),
// and a measured distance carries a vertex's rounding and the interpolated point's in three
// components. 1e-4 is above that; the relative slack allows for the bound's own arithmetic.
constexpr double kOutputSlack = 1e-4;
constexpr double kRelativeSlack = 1e-5;

// The face count a PLY header declares, -1 when there is none.
long long faceCount(const std::string& ply) {
    const std::size_t at = ply.find("\nelement face ");
    return at == std::string::npos ? -1 : std::stoll(ply.substr(at + 14));
}

class MaxError : public testing::TestWithParam<Run> {};

TEST_P(MaxError, KeepsEveryPixelWithinTheBound) {
    const auto& [surface, size, image, bound] = GetParam();
    TempDir dir;
    const std::string bmp = dir.file("image.bmp");
    testsupport::writeBytes(bmp, testsupport::makeBmp24(size.width, size.height, pixelValues(image, size)));
    // Every pixel alike has no range to scale; a fixed scale gives it heights.
    const std::string options = std::string("--quiet --format ply --uv ") + surface.options +
                                (image == Image::Flat ? " --z-scale 1" : "") + " ";
    const std::string cli = TERRAFOLD_CLI_PATH;
    const ToolResult full = runProgram(cli, options + "--output " + dir.file("full.ply") + " " + bmp, dir);
    ASSERT_EQ(full.status, 0) << full.err;
    std::ostringstream e;
    e << bound;
    const std::string simplifiedArgs = options + "--max-error " + e.str() + " --output " + dir.file("simplified.ply") +
                                       " " + bmp;
    const ToolResult simplified = runProgram(cli, simplifiedArgs, dir);
    ASSERT_EQ(simplified.status, 0) << simplified.err;

    const ToolResult result =
        runTool(dir.file("full.ply") + " " + dir.file("simplified.ply") + (surface.vertical ? " --vertical" : ""), dir);
    const std::string reproduce = "terrafold-cli " + simplifiedArgs;
    EXPECT_EQ(result.status, 0) << result.err << reproduce;
    const Measured m = parse(result.out);
    EXPECT_EQ(m.pixels, static_cast<long long>(size.width) * size.height);
    EXPECT_EQ(m.uncovered, 0);
    EXPECT_LE(m.error, bound * (1 + kRelativeSlack) + kOutputSlack) << result.out << reproduce;
    // Heights that lie on a plane need no more than the corners: without this a run that left
    // the mesh whole would pass.
    if (std::string(surface.name) == "Plane" && (image == Image::Flat || image == Image::Ramp)) {
        EXPECT_EQ(faceCount(testsupport::readText(dir.file("simplified.ply"))), 2) << reproduce;
    }
}

std::string runName(const testing::TestParamInfo<Run>& info) {
    const auto& [surface, size, image, bound] = info.param;
    return std::string(surface.name) + std::to_string(size.width) + "x" + std::to_string(size.height) +
           imageName(image) + "E" + (bound < 1 ? "0p5" : "5");
}

INSTANTIATE_TEST_SUITE_P(MeshError, MaxError,
                         testing::Combine(testing::ValuesIn(kSurfaces), testing::ValuesIn(kSizes),
                                          testing::Values(Image::Flat, Image::Spike, Image::Ramp, Image::Noise),
                                          testing::Values(0.5, 5.0)),
                         runName);

// Cut into 3 x 2 tiles of 128 cells at most, whose sides meet at column 86 and row 70: the spike
// lies where four tiles meet.
INSTANTIATE_TEST_SUITE_P(MeshErrorTiled, MaxError,
                         testing::Combine(testing::ValuesIn(kSurfaces), testing::Values(Size{260, 140}),
                                          testing::Values(Image::Spike, Image::Noise), testing::Values(0.5, 5.0)),
                         runName);

} // namespace
