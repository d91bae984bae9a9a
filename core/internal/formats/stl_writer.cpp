// Binary STL: an 80-byte header, the triangle count, and each triangle with its facet normal.
#include "core/internal/formats/binary_fields.h"
#include "core/internal/formats/mesh_writer.h"
#include "core/internal/mesh/vec3.h"

namespace core {

namespace {

constexpr std::size_t kRecordSize = 12 * sizeof(float) + sizeof(std::uint16_t);

// The unit normal of a counter-clockwise triangle, or zero for one without area.
TNode facetNormal(const TNode (&p)[3]) {
    const Vec3 n = areaNormal(p[0], p[1], p[2]);
    const double length = n.length();
    if (!(length > 0.0)) {
        return TNode{};
    }
    return TNode{static_cast<float>(n.x / length), static_cast<float>(n.y / length), static_cast<float>(n.z / length)};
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
    std::size_t vertexBytes() const override { return 0; }
    std::size_t triangleBytes() const override { return kRecordSize; }
    bool listsVertices() const override { return false; }
    bool needsCorners() const override { return true; }
    void vertices(ByteSink&, const VertexStreams&) override {}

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
