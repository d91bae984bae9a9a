// Binary STL: an 80-byte header, the triangle count, and each triangle with its facet normal.
#include "core/internal/formats/binary_fields.h"
#include "core/internal/formats/facet_normals.h"
#include "core/internal/formats/mesh_writer.h"

namespace core {

namespace {

constexpr std::size_t kRecordSize = 12 * sizeof(float) + sizeof(std::uint16_t);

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
        // Corners are turned Y up first, and the facet normal made from them.
        const bool yUp = m_contents.yUp;
        const auto cornersOf = [&corners, yUp](const MeshTriangle& t, TNode(&p)[3]) {
            for (int i = 0; i < 3; ++i) {
                const TNode& position = corners.at(t.index[i]).position;
                p[i] = yUp ? turnedYUp(position) : position;
            }
        };
        const auto put = [](char* text, const TNode& normal, const TNode(&p)[3]) {
            text = putNode(text, normal);
            for (const TNode& corner : p) {
                text = putNode(text, corner);
            }
            return putU16(text, 0);
        };
        // Pairs of triangles, so that their normals are made side by side.
        putEachIndex(out, (triangles.size() + 1) / 2, 2 * kRecordSize, [&](std::size_t pair, char* text) {
            const std::size_t first = 2 * pair;
            TNode a[3];
            cornersOf(triangles[first], a);
            if (first + 1 == triangles.size()) {
                return put(text, facetNormal(a), a);
            }
            TNode b[3];
            cornersOf(triangles[first + 1], b);
            TNode normalA;
            TNode normalB;
            facetNormals(a, b, normalA, normalB);
            return put(put(text, normalA, a), normalB, b);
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
