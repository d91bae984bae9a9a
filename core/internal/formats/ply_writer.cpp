// Binary little-endian PLY: float positions, normals and texture coordinates, and triangles as
// lists of 32-bit vertex indices.
#include "core/internal/formats/binary_fields.h"
#include "core/internal/formats/mesh_writer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace core {

namespace {

// The vertex properties of each attribute, in the order a vertex holds them.
struct Property {
    Attribute attribute;
    const char* lines;
};
constexpr Property kProperties[] = {
    {Attribute::Position, "property float x\nproperty float y\nproperty float z\n"},
    {Attribute::Normal, "property float nx\nproperty float ny\nproperty float nz\n"},
    // Twice under two names: Blender reads only s t, VTK only u v or texture_u texture_v.
    {Attribute::TexCoord, "property float s\nproperty float t\n"},
    {Attribute::TexCoord, "property float texture_u\nproperty float texture_v\n"},
};

// A face: its corner count, then three indices.
constexpr std::size_t kFaceBytes = 1 + 3 * sizeof(std::uint32_t);

class PlyWriter final : public MeshWriter {
public:
    explicit PlyWriter(const MeshContents& contents) : m_contents(contents) {}

    void begin(ByteSink& out) override {
        std::string header = "ply\nformat binary_little_endian 1.0\ncomment made by Terrafold\n";
        if (m_contents.texture != nullptr) {
            // MeshLab's way of naming the picture that the texture coordinates drape.
            header += "comment TextureFile " + m_contents.texture->pictureFile + "\n";
        }
        header += "element vertex " + std::to_string(m_contents.vertices) + "\n";
        for (const Property& property : kProperties) {
            if (m_contents.attributes.has(property.attribute)) {
                header += property.lines;
            }
        }
        header += "element face " + std::to_string(m_contents.triangles) + "\n";
        header += "property list uchar uint vertex_indices\nend_header\n";
        putBytes(out, header.data(), header.size());
    }

    std::size_t vertexBytes() const override {
        std::size_t bytes = 0;
        for (const Property& property : kProperties) {
            if (m_contents.attributes.has(property.attribute)) {
                bytes += componentsOf(property.attribute) * sizeof(float);
            }
        }
        return bytes;
    }
    std::size_t triangleBytes() const override { return kFaceBytes; }

    void vertices(ByteSink& out, const VertexStreams& vertices) override {
        std::size_t count = 0;
        const VertexStream* streams[std::size(kProperties)] = {};
        for (const Property& property : kProperties) {
            if (m_contents.attributes.has(property.attribute)) {
                streams[count++] = &vertices[property.attribute];
            }
        }
        if (m_contents.yUp) {
            putEachIndex(out, vertices.size(), vertexBytes(), [&](std::size_t i, char* text) {
                for (std::size_t s = 0; s < count; ++s) {
                    if (streams[s]->components != 3) { // texture coordinates: not a direction
                        text = putComponents(text, streams[s]->bytes(i), streams[s]->components);
                        continue;
                    }
                    const auto turned = turnedYUp(streams[s]->at<3>(i)); // a position or a normal
                    text = putFloat(putFloat(putFloat(text, turned[0]), turned[1]), turned[2]);
                }
                return text;
            });
            return;
        }
        putEachIndex(out, vertices.size(), vertexBytes(), [&](std::size_t i, char* text) {
            for (std::size_t s = 0; s < count; ++s) {
                text = putComponents(text, streams[s]->bytes(i), streams[s]->components);
            }
            return text;
        });
    }

    bool gridCells(ByteSink& out, std::int32_t r, std::int32_t width) override {
        // Field by field: a record copied from an array on the stack waits for the array's stores.
        putGridCells(out, r, width, 2 * kFaceBytes, [](std::uint32_t a, std::uint32_t b, char* text) {
            *text = 3;
            putU32(putU32(putU32(text + 1, a), b), b + 1);
            text[kFaceBytes] = 3;
            putU32(putU32(putU32(text + kFaceBytes + 1, a), b + 1), a + 1);
            return text + 2 * kFaceBytes;
        });
        return true;
    }

    void triangles(ByteSink& out, std::span<const MeshTriangle> triangles, const PairVertices&) override {
        putEach(out, triangles, kFaceBytes, [](const MeshTriangle& t, char* text) {
            *text = 3;
            std::memcpy(text + 1, t.index, sizeof t.index);
            return text + 1 + sizeof t.index;
        });
    }

private:
    MeshContents m_contents;
};

} // namespace

std::unique_ptr<MeshWriter> makePlyWriter(const MeshContents& contents) {
    return std::make_unique<PlyWriter>(contents);
}

} // namespace core
