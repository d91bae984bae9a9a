// What the view needs of a glTF 2.0 document: the triangle primitives of every mesh each node
// places, with the node's transform, their accessors resolved to bytes, and the base colour
// picture. For a .gltf file (JSON, buffers in files beside it or in data URIs) and a .glb file
// (JSON and binary chunks in one file).
#pragma once

#include "core/internal/view/mapped_file.h"
#include "core/texture.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

class JsonValue;

// An accessor's elements: count of them, stride bytes apart from data on, each of components
// numbers of componentType (5120 byte ... 5126 float), checked to lie within their buffer.
struct GltfAccessor {
    const char* data = nullptr;
    std::uint64_t count = 0;
    std::size_t stride = 0;
    int componentType = 5126;
    int components = 1;
    bool normalized = false;

    // Element i's components as floats (normalized integers scaled to 0..1 or -1..1).
    void read(std::uint64_t i, float* out) const noexcept;
    // Element i of an index accessor.
    std::uint32_t index(std::uint64_t i) const noexcept;
};

// The accessor index of document, checked to lie in buffers with components numbers of one of
// types (the glTF component type numbers) per element; where names it in faults.
GltfAccessor gltfAccessor(const JsonValue& document, std::uint64_t index, const std::vector<std::string_view>& buffers,
                          int components, std::initializer_list<int> types, const std::string& where);

// A primitive of triangles placed by one node.
struct GltfPart {
    std::string name; // "meshes[0].primitives[1]", for faults
    GltfAccessor positions;
    std::optional<GltfAccessor> normals;
    std::optional<GltfAccessor> uvs;
    std::optional<GltfAccessor> indices;  // none: the vertices in threes
    std::array<double, 16> matrix{};      // column by column, the node's world transform
    std::array<double, 9> normalMatrix{}; // its inverse transposed, up to a positive factor
    bool identity = true;
    bool mirrored = false; // the matrix turns the triangles over

    // Sets the transform and what follows from it.
    void place(const std::array<double, 16>& world) noexcept;

    std::uint64_t triangles() const noexcept { return (indices ? indices->count : positions.count) / 3; }
    // Corner k of triangle t, a vertex number of this part (checked by the reader).
    std::uint32_t corner(std::uint64_t t, int k) const noexcept;
    // Vertex i's position and normal into out, transformed.
    void position(std::uint64_t i, float* out) const noexcept;
    void normal(std::uint64_t i, float* out) const noexcept;
};

class GltfDocument {
public:
    // Reads the document of a .glb (binary) or .gltf file. Throws MeshFault for anything a glTF
    // file of triangles cannot be.
    GltfDocument(const std::string& path, const MappedFile& file, bool binary);
    ~GltfDocument();

    const std::vector<GltfPart>& parts() const noexcept { return m_parts; }
    bool hasNormals() const noexcept; // every part has them
    bool hasUvs() const noexcept;
    const TexturePicture& picture() const noexcept { return m_picture; }

    // Gives back the memory of the pages that elements first to last (not included) of accessor
    // lie on, which have been read: of the file or of a buffer file beside it.
    void release(const GltfAccessor& accessor, std::uint64_t first, std::uint64_t last) const noexcept;
    // The same for all of part's accessors.
    void release(const GltfPart& part) const noexcept;
    // Throws Error (Cause::MeshChanged) naming a buffer file beside the file that changed since
    // it was mapped.
    void checkBuffersUnchanged() const;

private:
    void readBuffers(const JsonValue& json, std::string_view binChunk);
    void readParts(const JsonValue& json);
    void readPicture(const JsonValue& json, const JsonValue* material);

    std::string m_path;
    const MappedFile& m_file;
    std::vector<std::string_view> m_buffers;
    std::vector<std::unique_ptr<std::string>> m_decoded; // data URIs
    std::vector<MappedFile> m_files;                     // buffers beside the file
    std::vector<GltfPart> m_parts;
    TexturePicture m_picture;
};

} // namespace core
