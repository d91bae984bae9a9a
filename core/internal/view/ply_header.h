// A PLY file's header: its format, and the elements with their properties, in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

enum class PlyEncoding { Ascii, LittleEndian, BigEndian };
enum class PlyType : std::uint8_t { Int8, Uint8, Int16, Uint16, Int32, Uint32, Float32, Float64 };

std::size_t plyTypeSize(PlyType type) noexcept;

struct PlyProperty {
    std::string name;
    PlyType type = PlyType::Float32; // of the value, or of a list's items
    bool list = false;
    PlyType countType = PlyType::Uint8; // of a list's count
};

struct PlyElement {
    std::string name;
    std::uint64_t count = 0;
    std::vector<PlyProperty> properties;

    // The property named name, or -1.
    int find(std::string_view wanted) const noexcept;
    // The bytes of one record in a binary file, or 0 when it has a list (records differ in size).
    std::size_t recordSize() const noexcept;
};

struct PlyHeader {
    PlyEncoding encoding = PlyEncoding::Ascii;
    std::vector<PlyElement> elements;
    std::size_t dataStart = 0; // the byte after "end_header"'s line
    std::string textureFile;   // "comment TextureFile NAME", the picture beside the file
};

// Reads the header at the start of bytes. Throws MeshFault when it is not a PLY header.
PlyHeader readPlyHeader(std::string_view bytes);

} // namespace core
