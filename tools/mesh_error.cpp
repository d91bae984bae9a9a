// mesh_error: how far a simplified relief mesh strays from the full-resolution mesh of the same
// image, measured at every pixel. Run with --help for the usage.
//
// Works from the files alone (binary PLY with texture coordinates), so it checks what
// terrafold-cli wrote, not what the core meant to write. Image positions are integers, so
// coverage is decided exactly; only the interpolated points are floating point.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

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
    std::vector<Vec3> positions;
    std::vector<std::array<double, 2>> st;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

// --- PLY -----------------------------------------------------------------------------------

struct Property {
    std::string name;
    int size = 0; // bytes of the value (of each entry for a list)
    bool isSigned = false;
    bool isFloat = false;
    int countSize = 0; // bytes of a list's count; 0 for a scalar
};

struct Element {
    std::string name;
    std::uint64_t count = 0;
    std::vector<Property> properties;
};

Property scalarType(const std::string& type, const std::string& where) {
    struct Known {
        const char* name;
        int size;
        bool isSigned;
        bool isFloat;
    };
    static constexpr Known kKnown[] = {
        {"char", 1, true, false},  {"int8", 1, true, false},   {"uchar", 1, false, false},  {"uint8", 1, false, false},
        {"short", 2, true, false}, {"int16", 2, true, false},  {"ushort", 2, false, false}, {"uint16", 2, false, false},
        {"int", 4, true, false},   {"int32", 4, true, false},  {"uint", 4, false, false},   {"uint32", 4, false, false},
        {"float", 4, true, true},  {"float32", 4, true, true}, {"double", 8, true, true},   {"float64", 8, true, true}};
    for (const Known& known : kKnown) {
        if (type == known.name) {
            return {"", known.size, known.isSigned, known.isFloat, 0};
        }
    }
    throw InputError(where + ": unknown property type \"" + type + "\"");
}

class Reader {
public:
    Reader(std::string_view bytes, std::size_t pos, std::string path) : m_bytes(bytes), m_pos(pos), m_path(path) {}

    double value(int size, bool isSigned, bool isFloat) {
        if (m_bytes.size() - m_pos < static_cast<std::size_t>(size)) {
            throw InputError(m_path + ": the file ends inside its data");
        }
        std::uint64_t bits = 0;
        for (int i = 0; i < size; ++i) {
            bits |= std::uint64_t{static_cast<unsigned char>(m_bytes[m_pos + static_cast<std::size_t>(i)])} << (8 * i);
        }
        m_pos += static_cast<std::size_t>(size);
        if (isFloat) {
            return size == 4 ? static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)))
                             : std::bit_cast<double>(bits);
        }
        if (isSigned && size < 8 && (bits >> (8 * size - 1)) != 0) {
            return static_cast<double>(static_cast<std::int64_t>(bits) - (std::int64_t{1} << (8 * size)));
        }
        return static_cast<double>(bits);
    }
    bool atEnd() const { return m_pos == m_bytes.size(); }

private:
    std::string_view m_bytes;
    std::size_t m_pos;
    std::string m_path;
};

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

int propertyIndex(const Element& element, std::string_view name) {
    for (std::size_t i = 0; i < element.properties.size(); ++i) {
        if (element.properties[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Reads the vertices' x y z s t and the triangles of a binary little-endian PLY; other elements
// and properties are read past.
Mesh readPly(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw InputError(path + ": cannot be opened");
    }
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (bytes.rfind("ply\n", 0) != 0) {
        throw InputError(path + ": not a PLY file");
    }
    std::vector<Element> elements;
    std::size_t pos = 4;
    bool binaryLittleEndian = false;
    for (std::size_t lineNumber = 2;; ++lineNumber) {
        const std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) {
            throw InputError(path + ": the header has no end_header");
        }
        const std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        const std::string where = path + ": header line " + std::to_string(lineNumber);
        const std::vector<std::string> w = words(line);
        if (w.empty() || w[0] == "comment" || w[0] == "obj_info") {
            continue;
        }
        if (w[0] == "end_header") {
            break;
        }
        if (w[0] == "format") {
            if (w.size() != 3 || w[1] != "binary_little_endian") {
                throw InputError(where + ": only binary_little_endian is read");
            }
            binaryLittleEndian = true;
        } else if (w[0] == "element" && w.size() == 3) {
            Element element;
            element.name = w[1];
            try {
                std::size_t used = 0;
                element.count = std::stoull(w[2], &used);
                if (used != w[2].size()) {
                    throw std::invalid_argument("trailing characters");
                }
            } catch (const std::exception&) {
                throw InputError(where + ": bad element count \"" + w[2] + "\"");
            }
            elements.push_back(element);
        } else if (w[0] == "property" && !elements.empty() && w.size() == 3) {
            Property property = scalarType(w[1], where);
            property.name = w[2];
            elements.back().properties.push_back(property);
        } else if (w[0] == "property" && !elements.empty() && w.size() == 5 && w[1] == "list") {
            const Property count = scalarType(w[2], where);
            if (count.isFloat) {
                throw InputError(where + ": a list count must be an integer");
            }
            Property property = scalarType(w[3], where);
            property.name = w[4];
            property.countSize = count.size;
            elements.back().properties.push_back(property);
        } else {
            throw InputError(where + ": cannot read \"" + line + "\"");
        }
    }
    if (!binaryLittleEndian) {
        throw InputError(path + ": the header has no format line");
    }

    Mesh mesh;
    Reader reader(bytes, pos, path);
    bool hasVertices = false;
    for (const Element& element : elements) {
        std::array<int, 5> vertexProps{-1, -1, -1, -1, -1};
        int faceProp = -1;
        if (element.name == "vertex") {
            static constexpr std::array<std::string_view, 5> kNames{"x", "y", "z", "s", "t"};
            for (std::size_t i = 0; i < kNames.size(); ++i) {
                vertexProps[i] = propertyIndex(element, kNames[i]);
                if (vertexProps[i] < 0 || element.properties[static_cast<std::size_t>(vertexProps[i])].countSize != 0) {
                    throw InputError(path + ": the vertices have no property " + std::string(kNames[i]) +
                                     (i >= 3 ? " (write the meshes with --uv)" : ""));
                }
            }
            hasVertices = true;
        } else if (element.name == "face") {
            faceProp = propertyIndex(element, "vertex_indices");
            if (faceProp < 0) {
                faceProp = propertyIndex(element, "vertex_index");
            }
            if (faceProp < 0 || element.properties[static_cast<std::size_t>(faceProp)].countSize == 0) {
                throw InputError(path + ": the faces have no list vertex_indices");
            }
        }
        for (std::uint64_t item = 0; item < element.count; ++item) {
            std::array<double, 5> vertex{};
            for (std::size_t p = 0; p < element.properties.size(); ++p) {
                const Property& property = element.properties[p];
                if (property.countSize == 0) {
                    const double value = reader.value(property.size, property.isSigned, property.isFloat);
                    for (std::size_t i = 0; i < vertexProps.size(); ++i) {
                        if (vertexProps[i] == static_cast<int>(p)) {
                            vertex[i] = value;
                        }
                    }
                    continue;
                }
                const double count = reader.value(property.countSize, false, false);
                const bool isFace = faceProp == static_cast<int>(p);
                if (isFace && count != 3) {
                    throw InputError(path + ": face " + std::to_string(item) + " has " +
                                     std::to_string(static_cast<std::uint64_t>(count)) + " vertices, not 3");
                }
                std::array<std::uint32_t, 3> triangle{};
                for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(count); ++i) {
                    const double value = reader.value(property.size, property.isSigned, property.isFloat);
                    if (isFace) {
                        if (property.isFloat || value < 0 || value >= 4294967296.0) {
                            throw InputError(path + ": face " + std::to_string(item) + " has a bad vertex index");
                        }
                        triangle[i] = static_cast<std::uint32_t>(value);
                    }
                }
                if (isFace) {
                    mesh.triangles.push_back(triangle);
                }
            }
            if (element.name == "vertex") {
                for (const double value : vertex) {
                    if (!std::isfinite(value)) {
                        throw InputError(path + ": vertex " + std::to_string(item) + " is not finite");
                    }
                }
                mesh.positions.push_back({vertex[0], vertex[1], vertex[2]});
                mesh.st.push_back({vertex[3], vertex[4]});
            }
        }
    }
    if (!reader.atEnd()) {
        throw InputError(path + ": bytes are left after the data the header declares");
    }
    if (!hasVertices) {
        throw InputError(path + ": no vertex element");
    }
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        for (const std::uint32_t index : mesh.triangles[i]) {
            if (index >= mesh.positions.size()) {
                throw InputError(path + ": face " + std::to_string(i) + " refers to vertex " + std::to_string(index) +
                                 " of " + std::to_string(mesh.positions.size()));
            }
        }
    }
    return mesh;
}

// --- Pixels --------------------------------------------------------------------------------

struct Pixel {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// A texture coordinate is a float: x / (w - 1) rounded, so a vertex is on a pixel when it is
// within a few float steps of one. A point a thousandth of a pixel away still counts, so that
// wide images keep working; anything a simplifier could insert between pixels is far more off.
std::optional<std::int64_t> gridIndex(double coordinate, std::int64_t steps) {
    if (steps == 0) {
        return 0;
    }
    const double scaled = coordinate * static_cast<double>(steps);
    const double nearest = std::round(scaled);
    const double tolerance = std::max(1e-3, static_cast<double>(steps) * std::ldexp(1.0, -21));
    if (std::abs(scaled - nearest) > tolerance || nearest < 0 || nearest > static_cast<double>(steps)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(nearest);
}

std::optional<Pixel> pixelOf(const std::array<double, 2>& st, std::int64_t width, std::int64_t height) {
    const std::optional<std::int64_t> x = gridIndex(st[0], width - 1);
    const std::optional<std::int64_t> fromBottom = gridIndex(st[1], height - 1);
    if (!x || !fromBottom) {
        return std::nullopt;
    }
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
    if (std::isinf(smallest)) {
        return 1;
    }
    const double steps = std::round(1.0 / smallest);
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
    int winding = 0;             // sign of the triangles' area in image space (x right, y down)
};

FullGrid fullGrid(const Mesh& mesh) {
    FullGrid grid;
    grid.width = gridSize(mesh, 0);
    grid.height = gridSize(mesh, 1);
    const std::int64_t pixels = grid.width * grid.height;
    if (static_cast<std::int64_t>(mesh.positions.size()) != pixels) {
        throw InputError("FULL: " + std::to_string(mesh.positions.size()) +
                         " vertices, but its texture coordinates make a " + std::to_string(grid.width) + " x " +
                         std::to_string(grid.height) + " image");
    }
    std::vector<std::int64_t> owner(static_cast<std::size_t>(pixels), -1);
    grid.positions.resize(static_cast<std::size_t>(pixels));
    std::vector<Pixel> pixelOfVertex(mesh.positions.size());
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const std::optional<Pixel> p = pixelOf(mesh.st[i], grid.width, grid.height);
        if (!p) {
            throw InputError("FULL: vertex " + std::to_string(i) + " is not on a pixel");
        }
        const auto index = static_cast<std::size_t>(p->y * grid.width + p->x);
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
        const std::int64_t area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (area != 0) {
            grid.winding = area > 0 ? 1 : -1;
            break;
        }
    }
    return grid;
}

struct Result {
    double maxError = 0;
    std::optional<Pixel> at;
    std::int64_t pixels = 0;
    std::int64_t uncovered = 0;
    std::optional<Pixel> firstUncovered;
    std::vector<std::string> faults;
};

// The x range [low, high] of row y where a * x + b >= 0, intersected with what is passed in.
void clampToHalfPlane(std::int64_t a, std::int64_t b, std::int64_t& low, std::int64_t& high) {
    const auto floorDiv = [](std::int64_t n, std::int64_t d) {
        const std::int64_t q = n / d;
        return (n % d != 0 && ((n < 0) != (d < 0))) ? q - 1 : q;
    };
    if (a > 0) {
        low = std::max(low, -floorDiv(b, a)); // x >= ceil(-b / a)
    } else if (a < 0) {
        high = std::min(high, floorDiv(b, -a)); // x <= floor(b / -a)
    } else if (b < 0) {
        high = low - 1;
    }
}

Result measure(const FullGrid& grid, const Mesh& simplified, bool vertical) {
    Result result;
    const std::int64_t width = grid.width;
    const std::int64_t height = grid.height;
    result.pixels = width * height;

    std::vector<std::optional<Pixel>> pixels(simplified.positions.size());
    std::size_t offGrid = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = pixelOf(simplified.st[i], width, height);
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
    std::int64_t bestIndex = -1;
    std::int64_t coveredArea = 0; // twice the area, summed over the triangles
    std::size_t flat = 0;
    std::size_t reversed = 0;
    for (const auto& triangle : simplified.triangles) {
        if (!pixels[triangle[0]] || !pixels[triangle[1]] || !pixels[triangle[2]]) {
            continue;
        }
        const Pixel a = *pixels[triangle[0]];
        const Pixel b = *pixels[triangle[1]];
        const Pixel c = *pixels[triangle[2]];
        const std::int64_t area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (area == 0) {
            ++flat;
            continue;
        }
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
                    point[k] = (wa * pa[k] + wb * pb[k] + wc * pc[k]) / total;
                }
                const std::int64_t index = y * width + x;
                const Vec3& own = grid.positions[static_cast<std::size_t>(index)];
                const double error = vertical ? std::abs(point[2] - own[2])
                                              : std::hypot(point[0] - own[0], point[1] - own[1], point[2] - own[2]);
                covered[static_cast<std::size_t>(index)] = true;
                if (bestIndex < 0 || error > result.maxError || (error == result.maxError && index < bestIndex)) {
                    result.maxError = error;
                    bestIndex = index;
                }
            }
        }
    }
    if (bestIndex >= 0) {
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
            vertical = true;
        } else if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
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
        const FullGrid grid = fullGrid(readPly(files[0]));
        const Result result = measure(grid, readPly(files[1]), vertical);
        const std::string at = result.at ? pixelText(*result.at) : "-1 -1";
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
