// Binary STL: an 80-byte header, the triangle count, and each triangle with its facet normal.
#include "core/internal/formats/binary_fields.h"
#include "core/internal/formats/mesh_writer.h"

#include <cmath>

namespace core {

namespace {

constexpr std::size_t kRecordSize = 12 * sizeof(float) + sizeof(std::uint16_t);

// The unit normal of a counter-clockwise triangle, or zero for one without area.
TNode facetNormal(const TNode (&p)[3]) {
    const double ux = double{p[1].X} - p[0].X, uy = double{p[1].Y} - p[0].Y, uz = double{p[1].Z} - p[0].Z;
    const double vx = double{p[2].X} - p[0].X, vy = double{p[2].Y} - p[0].Y, vz = double{p[2].Z} - p[0].Z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(length > 0.0)) {
        return TNode{};
    }
    return TNode{static_cast<float>(nx / length), static_cast<float>(ny / length), static_cast<float>(nz / length)};
}

char* putNode(char* out, const TNode& node) noexcept {
    return putFloat(putFloat(putFloat(out, node.X), node.Y), node.Z);
}

class StlWriter final : public MeshWriter {
public:
    explicit StlWriter(const MeshContents& contents) : m_contents(contents) {}

    void begin(ByteSink& out) override {
        // A binary STL must not start with "solid", or readers take it for text.
        char header[84] = "Binary STL made by Terrafold";
        putU32(header + 80, static_cast<std::uint32_t>(m_contents.triangles));
        putBytes(out, header, sizeof header);
    }
    bool listsVertices() const override { return false; }
    bool needsCorners() const override { return true; }
    void vertices(ByteSink&, std::span<const MeshVertex>) override {}

    void triangles(ByteSink& out, std::span<const MeshTriangle> triangles, const PairVertices& corners) override {
        putEach(out, triangles, kRecordSize, [&corners](const MeshTriangle& t, char* text) {
            const TNode p[3] = {corners.at(t.index[0]).position, corners.at(t.index[1]).position,
                                corners.at(t.index[2]).position};
            text = putNode(text, facetNormal(p));
            for (const TNode& corner : p) {
                text = putNode(text, corner);
            }
            return putU16(text, 0);
        });
    }

private:
    MeshContents m_contents;
};

} // namespace

std::unique_ptr<MeshWriter> makeStlWriter(const MeshContents& contents) {
    return std::make_unique<StlWriter>(contents);
}

} // namespace core
