// The mesh file formats: one table for every front end (names, extensions, help) and the run
// (the writer of each).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

namespace core {

enum class MeshFormat { Obj, Stl, Ply, Glb };

class MeshWriter;
struct MeshContents;
using MakeMeshWriter = std::unique_ptr<MeshWriter> (*)(const MeshContents& contents);

// The writers, defined with the formats' code.
std::unique_ptr<MeshWriter> makeObjWriter(const MeshContents& contents);
std::unique_ptr<MeshWriter> makeStlWriter(const MeshContents& contents);
std::unique_ptr<MeshWriter> makePlyWriter(const MeshContents& contents);
std::unique_ptr<MeshWriter> makeGlbWriter(const MeshContents& contents);

struct FormatRow {
    MeshFormat format;
    const char* name;        // as the command line spells it, and the extension without its dot
    const char* description; // for help texts and file dialogs
    MakeMeshWriter makeWriter;
};

// Indexed by the format.
inline constexpr FormatRow kFormatRows[] = {
    {MeshFormat::Obj, "obj", "Wavefront OBJ text", makeObjWriter},
    {MeshFormat::Stl, "stl", "binary STL", makeStlWriter},
    {MeshFormat::Ply, "ply", "binary PLY", makePlyWriter},
    {MeshFormat::Glb, "glb", "glTF binary (GLB)", makeGlbWriter},
};

constexpr const FormatRow& formatRow(MeshFormat format) noexcept {
    return kFormatRows[static_cast<std::size_t>(format)];
}

// "obj", "stl", "ply", "glb".
constexpr const char* formatName(MeshFormat format) noexcept {
    return formatRow(format).name;
}

// The format named on the command line, or nothing.
std::optional<MeshFormat> formatNamed(std::string_view name) noexcept;

// The format a path's extension names (".stl", any case), or nothing.
std::optional<MeshFormat> formatOfPath(std::string_view path) noexcept;

} // namespace core
