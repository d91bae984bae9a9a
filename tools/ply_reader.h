// A strict reader of binary little-endian PLY files of triangles, as any other program would read
// what terrafold-cli wrote: tools/mesh_error measures with it and the tests read meshes back with
// it. It knows nothing of the core.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct PlyProperty {
    std::string name;
    std::size_t size = 0;      // bytes of a value, or of each list entry
    std::size_t countSize = 0; // bytes of a list's count; 0 for a single value
    bool isSigned = false;
    bool isFloat = false;
};

struct PlyElement {
    std::string name;
    std::uint64_t count = 0;
    std::vector<PlyProperty> properties;

    // Index of the first property named one of names, or -1.
    int find(std::initializer_list<std::string_view> names) const;
};

struct PlyHeader {
    std::vector<PlyElement> elements;
    std::size_t dataOffset = 0; // where the data starts in the file's bytes

    // The "vertex" element; throws when there is none.
    const PlyElement& vertices() const;
};

// Reads the header of a "format binary_little_endian 1.0" file. Throws std::runtime_error naming
// the fault (not the file).
PlyHeader readPlyHeader(std::string_view bytes);

// Reads the data behind the header: hands each vertex's values of the single-value properties at
// the indices in columns (into the vertex element's properties) to onVertex, in the file's order,
// and returns the triangles of the face element's vertex_indices (or vertex_index) list. Other
// elements and properties are read past. Throws std::runtime_error when the data ends early or
// goes on after the last element, a column is a list, a face is not a triangle or an index is not
// one of a vertex.
std::vector<std::array<std::uint32_t, 3>> readPlyData(std::string_view bytes, const PlyHeader& header,
                                                      std::span<const int> columns,
                                                      const std::function<void(std::span<const double>)>& onVertex);

// Little-endian fields from a file's bytes; reading past the end throws std::runtime_error
// ("truncated: ...").
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes, std::size_t offset = 0) : m_bytes(bytes), m_offset(offset) {}

    std::size_t offset() const { return m_offset; }
    std::size_t left() const { return m_bytes.size() - m_offset; }

    // The next size bytes (at most 8) as an unsigned number.
    std::uint64_t unsignedField(std::size_t size);
    std::uint32_t u32() { return static_cast<std::uint32_t>(unsignedField(4)); }
    float f32() { return std::bit_cast<float>(u32()); }

private:
    std::string_view m_bytes;
    std::size_t m_offset;
};

// The words of a header line, apart by spaces or tabs.
std::vector<std::string_view> splitWords(std::string_view line);

} // namespace tools
