// The data after a PLY header: each vertex's position, normal and texture coordinates, and each
// face's corners, read in one pass through the elements in file order (binary or ASCII).
#pragma once

#include "core/internal/view/ply_header.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace core {

class MappedFile;
class PassTicker;

// A vertex's values: x, y, z, then nx, ny, nz when the file has normals, then u, v when it has
// texture coordinates (v = 0 at the picture's top, turned from the file's v = 0 at the bottom).
// Returning false stops the pass.
using PlyVertex = std::function<bool(const float* values)>;
// A face's corners, each checked to be a vertex of the file. Returning false stops the pass.
using PlyFace = std::function<bool(const std::uint32_t* corners, std::size_t count)>;

class PlyBody {
public:
    // Finds the vertex element (x, y, z; nx, ny, nz; u, v or s, t or texture_u, texture_v) and the
    // face element (a list vertex_indices or vertex_index). Throws MeshFault when one is missing.
    PlyBody(std::string_view bytes, PlyHeader header);

    std::uint64_t vertexCount() const noexcept { return vertices().count; }
    std::uint64_t faceCount() const noexcept { return m_face >= 0 ? faces().count : 0; }
    bool hasNormals() const noexcept { return m_slots[3] >= 0; }
    bool hasUvs() const noexcept { return m_slots[6] >= 0; }
    // Floats a vertex hands over: 3, plus 3 with normals, plus 2 with texture coordinates.
    std::size_t valueCount() const noexcept { return 3 + (hasNormals() ? 3 : 0) + (hasUvs() ? 2 : 0); }
    const std::string& textureFile() const noexcept { return m_header.textureFile; }

    // Whether positionAt can read any vertex again: a binary file whose vertices have one size.
    bool vertexAtFixedPlace() const noexcept { return m_vertexStart != 0; }
    void positionAt(std::uint64_t vertex, float* p) const noexcept;
    // Gives back the pages of the vertices below vertex of a file whose vertices lie at fixed places.
    void releaseVertices(const MappedFile& file, std::uint64_t vertex) const noexcept;

    // One pass through the data from its start; false when a callback stopped it. Throws
    // MeshFault for data cut short, values that are not numbers, or corners out of range.
    bool read(PassTicker& ticker, const PlyVertex& vertex, const PlyFace& face) const;

private:
    const PlyElement& vertices() const noexcept { return m_header.elements[static_cast<std::size_t>(m_vertex)]; }
    const PlyElement& faces() const noexcept { return m_header.elements[static_cast<std::size_t>(m_face)]; }
    bool readBinary(PassTicker& ticker, const PlyVertex& vertex, const PlyFace& face) const;
    // The vertices of one size, from p on; false when the callback stopped them.
    bool readFixedVertices(const char*& p, PassTicker& ticker, const PlyVertex& vertex) const;
    // Faces of only a uchar-counted list of 32-bit corners, little-endian; false when the
    // callback stopped them.
    bool readPlainFaces(const char*& p, PassTicker& ticker, const PlyFace& face) const;
    bool plainFaces() const noexcept;
    bool readAscii(PassTicker& ticker, const PlyVertex& vertex, const PlyFace& face) const;

    std::string_view m_bytes;
    PlyHeader m_header;
    int m_vertex = -1;
    int m_face = -1;
    int m_cornerList = -1;                             // the face element's property of corners
    int m_slots[8] = {-1, -1, -1, -1, -1, -1, -1, -1}; // x y z nx ny nz u v: the vertex property of each
    std::vector<int> m_slotOf;                         // the vertex element's properties: the value each gives, or -1
    std::size_t m_vertexStart = 0;                     // a binary file's first vertex, when every vertex has one size
    std::size_t m_vertexSize = 0;
    std::vector<std::size_t> m_offsets; // of each value (x y z ...) within a vertex of one size
    std::vector<PlyType> m_types;       // and its type
};

} // namespace core
