// glTF 2.0 binary: one mesh whose vertices are interleaved in one buffer view and whose
// triangles are 32-bit indices in another. The JSON comes first but holds the bounds of the
// positions, known only at the end: it is written with room for them, filled in afterwards. A
// textured mesh's picture follows the triangles in the binary chunk.
#include "core/error.h"
#include "core/internal/formats/binary_fields.h"
#include "core/internal/formats/mesh_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace core {

namespace {

// Room for any float printed as the shortest double that reads back as it ("-1.1754943508222875e-38").
constexpr std::size_t kBoundWidth = 26;
constexpr std::uint32_t kJsonChunk = 0x4E4F534A; // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;  // "BIN\0"

// Each number is padded with spaces to kBoundWidth, which JSON ignores between tokens, so the
// result has the same length for all values: 3 * 26 digits and blanks, two commas and two brackets
// make 82 characters. That is what lets finalPatch overwrite the placeholder in place. 0.1f prints
// as 0.10000000149011612 and gets 7 spaces.
std::string boundsText(const float (&values)[3]) {
    std::string text = "[";
    for (int i = 0; i < 3; ++i) {
        char number[kBoundWidth];
        const auto result = std::to_chars(number, number + sizeof number, static_cast<double>(values[i]));
        std::string field(number, result.ptr);
        field.resize(kBoundWidth, ' ');
        text += (i == 0 ? "" : ",") + field;
    }
    return text + "]";
}

// The accessors of the attributes besides the positions, in the order a vertex holds them.
struct Accessor {
    Attribute attribute;
    const char* name;
    const char* type;
};
// The constructor hands out byte offsets and accessor numbers in this order and records it in
// m_streams, which vertices() follows, so the JSON and the vertex bytes agree.
constexpr Accessor kAccessors[] = {
    {Attribute::Normal, "NORMAL", "VEC3"},
    {Attribute::TexCoord, "TEXCOORD_0", "VEC2"},
};

// The constructor builds the whole header, JSON included, from the counts in the contents, so
// begin() only copies it. vertices() then gathers the bounds while it writes, combine() merges
// those of other writers of the same mesh, and finalPatch() turns the result into bytes that
// replace the placeholder.
class GlbWriter final : public MeshWriter {
public:
    explicit GlbWriter(const MeshContents& contents) : m_contents(contents) {
        // The stride must be complete before vertexBytes is computed from it. With a normal of
        // three floats and a texture coordinate of two, it grows from 12 to 32 bytes.
        for (const Accessor& attribute : kAccessors) {
            if (contents.attributes.has(attribute.attribute)) {
                m_stride += componentsOf(attribute.attribute) * sizeof(float);
            }
        }
        const std::uint64_t vertexBytes = contents.vertices * m_stride;
        const std::uint64_t indexBytes = contents.triangles * 12;
        // A picture follows the triangles, which end 4-byte aligned as every field is 4 bytes.
        const MeshTexture* texture = contents.texture.get();
        const std::uint64_t pictureBytes = texture != nullptr ? texture->picture->bytes.size() : 0;
        // Zeros that bring the binary chunk to a multiple of 4: a picture of 10 bytes gets 2, one
        // of 8 bytes gets none. The outer % 4 turns a padding of 4 into 0.
        m_pictureZeros = static_cast<std::size_t>((4 - pictureBytes % 4) % 4);
        const std::uint64_t binBytes = vertexBytes + indexBytes + pictureBytes + m_pictureZeros;
        const float zero[3] = {0.0f, 0.0f, 0.0f};
        const std::string placeholder = boundsText(zero);

        std::string json = R"({"asset":{"version":"2.0","generator":"Terrafold"},"scene":0,"scenes":[{"nodes":[0]}],)";
        json += R"("nodes":[{"mesh":0}],"meshes":[{"primitives":[{"attributes":{"POSITION":0)";
        int accessor = 1;
        std::string accessors = R"({"bufferView":0,"byteOffset":0,"componentType":5126,"count":)" +
                                std::to_string(contents.vertices) + R"(,"type":"VEC3","min":)";
        // Taken just before the placeholder is appended, and so far relative to accessors only; it
        // becomes a file offset once the JSON in front of it is complete.
        m_minOffset = accessors.size();
        accessors += placeholder + R"(,"max":)" + placeholder + "}";
        std::size_t offset = 12;
        // Positions are accessor 0 at offset 0. With both attributes, NORMAL becomes accessor 1 at
        // offset 12 and TEXCOORD_0 accessor 2 at offset 24, which leaves number 3 for the triangle
        // indices; with neither, the indices are accessor 1.
        for (const Accessor& attribute : kAccessors) {
            if (!contents.attributes.has(attribute.attribute)) {
                continue;
            }
            m_streams.push_back(attribute.attribute);
            json += R"(,")" + std::string(attribute.name) + R"(":)" + std::to_string(accessor++);
            accessors += R"(,{"bufferView":0,"byteOffset":)" + std::to_string(offset) +
                         R"(,"componentType":5126,"count":)" + std::to_string(contents.vertices) + R"(,"type":")" +
                         attribute.type + R"("})";
            offset += componentsOf(attribute.attribute) * sizeof(float);
        }
        json += R"(},"indices":)" + std::to_string(accessor) + (texture != nullptr ? R"(,"material":0)" : "") +
                R"(,"mode":4}]}],)";
        if (texture != nullptr) {
            // Lit by the scene, not shiny: no metal, a rough surface as ground is.
            json += R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0},)"
                    R"("metallicFactor":0,"roughnessFactor":0.9}}],)";
            // Clamped: texture coordinates span the picture exactly, and a border pixel must not
            // blend with the opposite one.
            json += R"("samplers":[{"magFilter":9729,"minFilter":9987,"wrapS":33071,"wrapT":33071}],)";
            json += R"("textures":[{"sampler":0,"source":0}],)";
            json += R"("images":[{"bufferView":2,"mimeType":")" + std::string(texture->picture->mimeType()) + R"("}],)";
        }
        accessors += R"(,{"bufferView":1,"byteOffset":0,"componentType":5125,"count":)" +
                     std::to_string(contents.triangles * 3) + R"(,"type":"SCALAR"})";
        // The buffer's length leaves out the padding zeros, while the chunk length written further
        // down includes them.
        json += R"("buffers":[{"byteLength":)" + std::to_string(binBytes - m_pictureZeros) + "}],";
        json += R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" + std::to_string(vertexBytes) +
                R"(,"byteStride":)" + std::to_string(m_stride) + R"(,"target":34962},)";
        json += R"({"buffer":0,"byteOffset":)" + std::to_string(vertexBytes) + R"(,"byteLength":)" +
                std::to_string(indexBytes) + R"(,"target":34963})";
        // This view must come third, as the image above refers to buffer view 2.
        if (texture != nullptr) {
            m_picture = texture->picture;
            json += R"(,{"buffer":0,"byteOffset":)" + std::to_string(vertexBytes + indexBytes) + R"(,"byteLength":)" +
                    std::to_string(pictureBytes) + "}";
        }
        json += "],";
        json += R"("accessors":[)";
        // 20 is the 12-byte file header plus the 8-byte head of the JSON chunk. json must end
        // right where accessors is appended; text added to it after this line but before accessors
        // would send the patch to the wrong place.
        m_minOffset += 20 + json.size();
        json += accessors + "]}";
        // Chunks end on a multiple of 4 bytes, and JSON is padded with spaces: 1001 characters
        // become 1004. This has to precede total and the chunk length, which both count the
        // spaces.
        json.resize((json.size() + 3) / 4 * 4, ' ');

        const std::uint64_t total = 12 + 8 + json.size() + 8 + binBytes;
        // The sum is made in 64 bits and checked before the casts below, so none of the 32-bit
        // lengths can be cut off.
        if (total > std::numeric_limits<std::uint32_t>::max()) {
            throw ImageError("The mesh takes " + std::to_string(total) + " bytes; a GLB file holds at most 4 GiB",
                             Cause::ImageTooLarge);
        }
        m_header.resize(12 + 8);
        char* p = m_header.data();
        p = putU32(p, 0x46546C67); // "glTF"
        p = putU32(p, 2);
        p = putU32(p, static_cast<std::uint32_t>(total));
        p = putU32(p, static_cast<std::uint32_t>(json.size()));
        putU32(p, kJsonChunk);
        m_header += json;
        char bin[8];
        putU32(putU32(bin, static_cast<std::uint32_t>(binBytes)), kBinChunk);
        m_header.append(bin, sizeof bin);
        // Infinities are neutral for min and max: the first vertex replaces them, and a part that
        // wrote no vertices changes nothing in combine().
        std::fill(std::begin(m_min), std::end(m_min), std::numeric_limits<float>::infinity());
        std::fill(std::begin(m_max), std::end(m_max), -std::numeric_limits<float>::infinity());
    }

    void begin(ByteSink& out) override { putBytes(out, m_header.data(), m_header.size()); }
    std::size_t vertexBytes() const override { return m_stride; }
    std::size_t triangleBytes() const override { return 3 * sizeof(std::uint32_t); }

    void vertices(ByteSink& out, const VertexStreams& vertices) override {
        const VertexStream& positions = vertices[Attribute::Position];
        putEachIndex(out, vertices.size(), m_stride, [&](std::size_t i, char* text) {
            // The bounds are taken after the turn, since they must describe the positions as
            // stored in the file.
            const auto position = m_contents.yUp ? turnedYUp(positions.at<3>(i)) : positions.at<3>(i);
            for (int k = 0; k < 3; ++k) {
                m_min[k] = std::min(m_min[k], position[k]);
                m_max[k] = std::max(m_max[k], position[k]);
                text = putFloat(text, position[k]);
            }
            for (const Attribute attribute : m_streams) {
                const VertexStream& stream = vertices[attribute];
                if (attribute == Attribute::TexCoord) {
                    // glTF puts the top of a texture at t = 0.
                    const auto t = stream.at<2>(i);
                    text = putFloat(putFloat(text, t[0]), 1.0f - t[1]);
                    continue;
                }
                if (attribute == Attribute::Normal && m_contents.yUp) {
                    const auto n = turnedYUp(stream.at<3>(i));
                    text = putFloat(putFloat(putFloat(text, n[0]), n[1]), n[2]);
                    continue;
                }
                text = putComponents(text, stream.bytes(i), stream.components);
            }
            return text;
        });
    }

    bool gridCells(ByteSink& out, std::int32_t r, std::int32_t width) override {
        // A cell is 24 bytes, so a reservation holds up to 170 of them. In the first row pair of a
        // grid 3 wide, the first cell has a = 0 and b = 3 and gives the triangles (0, 3, 4) and
        // (0, 4, 1).
        putGridCells(out, r, width, 2 * 12, [](std::uint32_t a, std::uint32_t b, char* text) {
            // Field by field: a record copied from an array on the stack waits for the array's stores.
            return putU32(putU32(putU32(putU32(putU32(putU32(text, a), b), b + 1), a), b + 1), a + 1);
        });
        return true;
    }

    void triangles(ByteSink& out, std::span<const MeshTriangle> triangles, const PairVertices&) override {
        // The triangles are copied as raw memory, which matches the file only while a MeshTriangle
        // is three indices without padding.
        static_assert(sizeof(MeshTriangle) == 12);
        putBytes(out, reinterpret_cast<const char*>(triangles.data()), triangles.size_bytes());
    }

    Trailer trailer() const override {
        if (m_picture == nullptr) {
            return {};
        }
        return {m_picture->bytes, m_pictureZeros};
    }

    std::optional<Patch> finalPatch() const override {
        // Without vertices the bounds are still infinite, which JSON cannot express, so the zeros
        // of the placeholder stay.
        if (m_contents.vertices == 0) {
            return std::nullopt;
        }
        Patch patch;
        patch.offset = m_minOffset;
        // Has to repeat the constructor's text between the two bounds exactly: 82 + 7 + 82 = 171
        // bytes replace as many.
        patch.bytes = boundsText(m_min) + R"(,"max":)" + boundsText(m_max);
        return patch;
    }

    void combine(const MeshWriter& part) override {
        // The cast to a reference throws std::bad_cast when part is a writer of another format.
        const auto& other = dynamic_cast<const GlbWriter&>(part);
        for (int k = 0; k < 3; ++k) {
            m_min[k] = std::min(m_min[k], other.m_min[k]);
            m_max[k] = std::max(m_max[k], other.m_max[k]);
        }
    }

private:
    MeshContents m_contents;
    std::vector<Attribute> m_streams; // besides the positions, in the order a vertex holds them
    std::size_t m_stride = 12;
    std::string m_header;
    std::size_t m_minOffset = 0;
    // Shared ownership keeps the bytes alive that trailer() returns a view of; null for a mesh
    // without a texture.
    std::shared_ptr<const TexturePicture> m_picture;
    std::size_t m_pictureZeros = 0;
    float m_min[3] = {};
    float m_max[3] = {};
};

} // namespace

std::unique_ptr<MeshWriter> makeGlbWriter(const MeshContents& contents) {
    return std::make_unique<GlbWriter>(contents);
}

} // namespace core
