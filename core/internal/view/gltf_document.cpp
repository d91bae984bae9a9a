// A glTF document: the GLB container or the JSON file, its buffers, its triangle primitives as
// the nodes place them, and the base colour picture.
#include "core/internal/view/gltf_document.h"

#include "core/error.h"
#include "core/internal/view/gltf_json.h"
#include "core/internal/view/json_value.h"
#include "core/internal/view/mesh_fault.h"
#include "core/internal/view/uri_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>

namespace core {

namespace {

// Opens a glTF document and keeps what drawing it takes: views of its buffers, one part for each
// placing of a triangle primitive, and a picture. The constructor does it in a fixed order: it
// splits a GLB into chunks or takes the text as it is, parses the JSON, resolves the buffers, then
// builds the parts, whose accessors point into those buffers, and last the picture. Parts
// therefore stay readable only as long as the document and the mapped file it refers to. The
// release methods work back from an accessor's pointer to the mapping that holds it.
constexpr std::uint32_t kMagic = 0x46546C67;     // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A; // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;  // "BIN\0"
constexpr int kTriangles = 4;
constexpr std::initializer_list<int> kAnyComponent = {5120, 5121, 5122, 5123, 5125, 5126};

// Copies the bytes because a chunk may start at any offset; the caller makes sure that four bytes
// are there.
std::uint32_t u32At(std::string_view bytes, std::size_t at) noexcept {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The JSON and binary chunks of a GLB file.
std::pair<std::string_view, std::string_view> glbChunks(std::string_view bytes) {
    if (bytes.size() < 12 || u32At(bytes, 0) != kMagic) {
        meshFault("it does not start with a GLB header");
    }
    if (u32At(bytes, 4) != 2) {
        meshFault("it is a GLB of version " + std::to_string(u32At(bytes, 4)) + ", not 2");
    }
    const std::uint32_t length = u32At(bytes, 8);
    if (length > bytes.size()) {
        meshFault("the header gives a length of " + std::to_string(length) + " bytes, the file has " +
                  std::to_string(bytes.size()));
    }
    // Bytes after the length in the header are dropped, so the chunk checks below measure against
    // that length and not the file's size.
    bytes = bytes.substr(0, length);
    // 12 bytes of header and 8 of chunk head, the length and then the type, come before the JSON
    // text.
    if (bytes.size() < 20) {
        meshFault("it has no JSON chunk");
    }
    const std::uint32_t jsonLength = u32At(bytes, 12);
    if (u32At(bytes, 16) != kJsonChunk || jsonLength > bytes.size() - 20) {
        meshFault("the first chunk is not a whole JSON chunk");
    }
    const std::string_view json = bytes.substr(20, jsonLength);
    std::string_view bin;
    const std::size_t next = 20 + std::size_t{jsonLength};
    // next is at most the size, as jsonLength was checked, so the subtraction cannot wrap. In 100
    // bytes with 60 of JSON, next is 80 and the binary chunk may hold up to 12 bytes. Without such
    // a chunk bin keeps a null data pointer, by which readBuffers tells a missing chunk from an
    // empty one.
    if (bytes.size() - next >= 8 && u32At(bytes, next + 4) == kBinChunk) {
        const std::uint32_t binLength = u32At(bytes, next);
        if (binLength > bytes.size() - next - 8) {
            meshFault("the binary chunk of " + std::to_string(binLength) + " bytes reaches past the end of the file");
        }
        bin = bytes.substr(next + 8, binLength);
    }
    return {json, bin};
}

// Goes by the leading bytes and not by a type the document may state; anything but PNG or JPEG
// gives an empty picture.
TexturePicture pictureOf(std::string bytes) {
    TexturePicture picture;
    if (bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") {
        picture.kind = TexturePicture::Kind::Png;
    } else if (bytes.substr(0, 3) == "\xFF\xD8\xFF") {
        picture.kind = TexturePicture::Kind::Jpeg;
    } else {
        return {};
    }
    picture.bytes = std::move(bytes);
    return picture;
}

} // namespace

// Keeps a reference to file, not a copy, so the mapping has to outlive the document.
GltfDocument::GltfDocument(const std::string& path, const MappedFile& file, bool binary) : m_path(path), m_file(file) {
    const std::string_view bytes = file.bytes();
    std::string_view text = bytes;
    std::string_view bin;
    if (binary) {
        std::tie(text, bin) = glbChunks(bytes);
    } else if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        // A UTF-8 byte order mark is not part of the JSON and is skipped before parsing.
        text.remove_prefix(3);
    }
    const JsonValue json = parseJson(text);
    if (!json.isObject()) {
        meshFault("the JSON is not an object");
    }
    const JsonValue* asset = json.find("asset");
    const JsonValue* version = asset != nullptr ? asset->find("version") : nullptr;
    // Any 2.x passes and "1.0" is refused; a file that states no version is read as if it were
    // 2.0.
    if (version != nullptr && version->isString() && version->string().substr(0, 2) != "2.") {
        meshFault("it is glTF " + version->string() + ", not 2.0");
    }
    // Buffers come first because readParts checks and resolves its accessors against m_buffers.
    // The parsed JSON ends with this constructor, so what is needed later has to be copied out of
    // it.
    readBuffers(json, bin);
    readParts(json);
}

GltfDocument::~GltfDocument() = default;

// The range is half open and an empty one does nothing. Elements must lie below the accessor's
// count.
void GltfDocument::release(const GltfAccessor& accessor, std::uint64_t first, std::uint64_t last) const noexcept {
    if (first >= last) {
        return;
    }
    const char* begin = accessor.data + first * accessor.stride;
    // Ends one byte into the last element instead of a whole stride after it, since the data may
    // stop before that stride does: elements 0 to 10 at stride 12 give bytes 0 to 109.
    const char* end = accessor.data + (last - 1) * accessor.stride + 1;
    // Finds the owner by address, as an accessor does not record its buffer. Bytes decoded from a
    // data URI lie in no mapping, so nothing is released for them.
    const auto within = [begin, end](const MappedFile& file) {
        const char* data = file.bytes().data();
        if (data != nullptr && begin >= data && end <= data + file.size()) {
            file.release(static_cast<std::size_t>(begin - data), static_cast<std::size_t>(end - data));
            return true;
        }
        return false;
    };
    if (!within(m_file)) {
        std::any_of(m_files.begin(), m_files.end(), within);
    }
}

// Parts can share accessors, for instance when two nodes place one mesh, so a release may cover
// pages that another part still has to read.
void GltfDocument::release(const GltfPart& part) const noexcept {
    release(part.positions, 0, part.positions.count);
    for (const std::optional<GltfAccessor>* accessor : {&part.normals, &part.uvs, &part.indices}) {
        if (*accessor) {
            release(**accessor, 0, (*accessor)->count);
        }
    }
}

// Covers the buffer files in m_files; the main file, m_file, is not among them.
void GltfDocument::checkBuffersUnchanged() const {
    for (const MappedFile& file : m_files) {
        file.checkUnchanged();
    }
}

// One part without normals makes this false for the whole document. The test for no parts is
// needed because all_of is true of an empty list.
bool GltfDocument::hasNormals() const noexcept {
    return !m_parts.empty() &&
           std::all_of(m_parts.begin(), m_parts.end(), [](const GltfPart& part) { return part.normals.has_value(); });
}

// Answers for the whole document in the same way as hasNormals, an empty one included.
bool GltfDocument::hasUvs() const noexcept {
    return !m_parts.empty() &&
           std::all_of(m_parts.begin(), m_parts.end(), [](const GltfPart& part) { return part.uvs.has_value(); });
}

// Adds one view for each entry, in order, so that m_buffers[i] is buffers[i], the number by which
// buffer views refer to it. A buffer that cannot be resolved is a fault, even if no primitive uses
// it.
void GltfDocument::readBuffers(const JsonValue& json, std::string_view binChunk) {
    const JsonValue* buffers = json.find("buffers");
    for (std::size_t i = 0; buffers != nullptr && i < buffers->items().size(); ++i) {
        const std::string name = "buffers[" + std::to_string(i) + "]";
        const JsonValue& buffer = buffers->items()[i];
        const std::uint64_t length = gltfRequiredCount(buffer, "byteLength", name);
        const JsonValue* uri = buffer.find("uri");
        std::string_view bytes;
        if (uri == nullptr || !uri->isString()) {
            // Only the first buffer may do without a uri, and then only if the GLB had a binary
            // chunk.
            if (i != 0 || binChunk.data() == nullptr) {
                meshFault(name + " has no uri and is not the binary chunk");
            }
            bytes = binChunk;
        } else if (std::optional<std::string> decoded = dataUriBytes(uri->string())) {
            // Each string has its own allocation because m_buffers keeps a view of its characters.
            // A short string can hold them inside the object, so moving it when the vector grows
            // would leave the view dangling.
            m_decoded.push_back(std::make_unique<std::string>(std::move(*decoded)));
            bytes = *m_decoded.back();
        } else {
            const std::filesystem::path file = std::filesystem::path(m_path).parent_path() /
                                               decodedUriPath(uri->string());
            try {
                // A view of this mapping goes into m_buffers, so its address must stay the same
                // when m_files grows and moves its elements.
                m_files.emplace_back(file.string());
            } catch (const Error& error) {
                const std::string what = error.what(); // "Cannot read mesh "...": why"
                meshFault(name + " is the file \"" + file.string() +
                          "\", which cannot be read: " + what.substr(what.rfind(": ") + 2));
            }
            bytes = m_files.back().bytes();
        }
        // More bytes than byteLength are accepted, such as padding at the end of a chunk, and cut
        // off below; fewer are a fault.
        if (length > bytes.size()) {
            meshFault(name + " has " + std::to_string(bytes.size()) + " bytes, its byteLength is " +
                      std::to_string(length));
        }
        m_buffers.push_back(bytes.substr(0, length));
    }
}

// Makes a separate part for each primitive of each placed mesh, so a mesh placed by two nodes
// gives two parts with the same accessors and different matrices. Primitives that are not
// triangles or have no positions are passed over, while a broken accessor in one that is drawn
// fails the document.
void GltfDocument::readParts(const JsonValue& json) {
    // Nodes may place one mesh many times over: a file of a few kilobytes must not stand for
    // billions of triangles, each read in turn.
    constexpr std::uint64_t kMaxPlacedTriangles = 1ull << 28;
    // Summed over placements, not meshes. The limit is 268,435,456: a mesh of 1000 triangles may
    // be placed 268,435 times, and once more is a fault.
    std::uint64_t placedTriangles = 0;
    const JsonValue* textured = nullptr;
    for (const GltfInstance& instance : gltfInstances(json)) {
        const std::string meshName = "meshes[" + std::to_string(instance.mesh) + "]";
        const JsonValue& mesh = gltfItem(json, "meshes", instance.mesh, "a node");
        const JsonValue* primitives = mesh.find("primitives");
        for (std::size_t p = 0; primitives != nullptr && p < primitives->items().size(); ++p) {
            const std::string name = meshName + ".primitives[" + std::to_string(p) + "]";
            const JsonValue& primitive = primitives->items()[p];
            const JsonValue* attributes = primitive.find("attributes");
            // A primitive without a mode is one of triangles.
            if (gltfCount(primitive, "mode", name).value_or(kTriangles) != kTriangles || attributes == nullptr) {
                continue; // points, lines and strips are not drawn
            }
            const std::optional<std::uint64_t> position = gltfCount(*attributes, "POSITION", name);
            if (!position) {
                continue;
            }
            GltfPart part;
            part.name = name;
            part.place(instance.matrix);
            part.positions = gltfAccessor(json, *position, m_buffers, 3, kAnyComponent, name + " POSITION");
            // Normals have to be of a signed type or floats, as they point both ways along an
            // axis; the texture coordinates and indices below take unsigned integers, and indices
            // no floats.
            if (const std::optional<std::uint64_t> normal = gltfCount(*attributes, "NORMAL", name)) {
                part.normals = gltfAccessor(json, *normal, m_buffers, 3, {5120, 5122, 5126}, name + " NORMAL");
            }
            if (const std::optional<std::uint64_t> uv = gltfCount(*attributes, "TEXCOORD_0", name)) {
                part.uvs = gltfAccessor(json, *uv, m_buffers, 2, {5121, 5123, 5126}, name + " TEXCOORD_0");
            }
            // One vertex number reads all three accessors, so a shorter one would be read past its
            // end.
            if ((part.normals && part.normals->count != part.positions.count) ||
                (part.uvs && part.uvs->count != part.positions.count)) {
                meshFault(name + " has attributes of different counts");
            }
            if (const std::optional<std::uint64_t> indices = gltfCount(primitive, "indices", name)) {
                part.indices = gltfAccessor(json, *indices, m_buffers, 1, {5121, 5123, 5125}, name + " indices");
            }
            // corner returns 32-bit numbers, and without indices it narrows the vertex's own
            // number to that.
            if (part.positions.count > UINT32_MAX) {
                meshFault(name + " has more than 2^32 vertices");
            }
            placedTriangles += part.triangles();
            if (placedTriangles > kMaxPlacedTriangles) {
                meshFault("the nodes place more than " + std::to_string(kMaxPlacedTriangles) + " triangles");
            }
            // The first material met on a drawn primitive supplies the picture for the whole
            // document, even if it turns out to have none; later materials are not tried.
            if (const std::optional<std::uint64_t> material = gltfCount(primitive, "material", name);
                material && textured == nullptr) {
                textured = &gltfItem(json, "materials", *material, name);
            }
            m_parts.push_back(part);
        }
    }
    readPicture(json, textured);
}

// Follows material, texture and image to the picture's bytes, which lie in a buffer view, a data
// URI or a file beside the document. A missing link leaves m_picture empty.
void GltfDocument::readPicture(const JsonValue& json, const JsonValue* material) {
    if (material == nullptr) {
        return;
    }
    // A picture that cannot be read leaves the mesh without one.
    try {
        const JsonValue* pbr = material->find("pbrMetallicRoughness");
        const JsonValue* base = pbr != nullptr ? pbr->find("baseColorTexture") : nullptr;
        if (base == nullptr) {
            return;
        }
        const JsonValue& texture = gltfItem(json, "textures", gltfRequiredCount(*base, "index", "texture"), "material");
        const JsonValue& image = gltfItem(json, "images", gltfRequiredCount(texture, "source", "texture"), "texture");
        // A buffer view takes precedence over a uri, and the return below holds even when its
        // range does not fit the buffer.
        if (const std::optional<std::uint64_t> view = gltfCount(image, "bufferView", "image")) {
            const JsonValue& bufferView = gltfItem(json, "bufferViews", *view, "image");
            const std::uint64_t buffer = gltfRequiredCount(bufferView, "buffer", "image");
            const std::uint64_t offset = gltfCount(bufferView, "byteOffset", "image").value_or(0);
            const std::uint64_t length = gltfRequiredCount(bufferView, "byteLength", "image");
            // The buffer number is tested before it is used, and the offset before it is
            // subtracted. The bytes are copied, so the picture does not depend on the mapping or
            // on released pages.
            if (buffer < m_buffers.size() && offset <= m_buffers[buffer].size() &&
                length <= m_buffers[buffer].size() - offset) {
                m_picture = pictureOf(std::string(m_buffers[buffer].substr(offset, length)));
            }
            return;
        }
        const JsonValue* uri = image.find("uri");
        if (uri == nullptr || !uri->isString()) {
            return;
        }
        if (std::optional<std::string> decoded = dataUriBytes(uri->string())) {
            m_picture = pictureOf(std::move(*decoded));
            return;
        }
        m_picture =
            readTexturePicture((std::filesystem::path(m_path).parent_path() / decodedUriPath(uri->string())).string());
    } catch (const MeshFault&) {
        // Exceptions that are neither a MeshFault nor an Error, such as running out of memory,
        // still leave the constructor.
        m_picture = {};
    } catch (const Error&) {
        m_picture = {};
    }
}

} // namespace core
