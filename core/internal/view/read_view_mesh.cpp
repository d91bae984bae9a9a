// readViewMesh: the reader of the file's format, its faults put into an Error naming the file (a
// file written to while it was read says so instead), and what every format's mesh needs afterwards
// (bounds, up axis).
#include "core/error.h"
#include "core/internal/view/mapped_file.h"
#include "core/internal/view/mesh_fault.h"
#include "core/internal/view/mesh_readers.h"
#include "core/internal/view/read_mesh_file.h"
#include "core/internal/view/read_progress.h"
#include "core/view_mesh.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace core {

namespace {

// Chooses a reader by the path's extension, runs it, and completes the mesh with bounds and an up
// axis. readViewMesh maps the file and passes it to readMeshFile, which does the work and can also
// be called directly. Faults of a reader become Errors naming the path, but a changed file takes
// precedence over them.
enum class ViewFormat { Obj, Stl, Ply, Gltf, Glb };

std::optional<ViewFormat> formatOf(const std::string& path) {
    // Looking for '/' as well keeps a dot in a folder name from counting: in "a.b/mesh" the last
    // hit is the slash, so there is no extension.
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') {
        return std::nullopt;
    }
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "obj") {
        return ViewFormat::Obj;
    }
    if (extension == "stl") {
        return ViewFormat::Stl;
    }
    if (extension == "ply") {
        return ViewFormat::Ply;
    }
    if (extension == "gltf") {
        return ViewFormat::Gltf;
    }
    if (extension == "glb") {
        return ViewFormat::Glb;
    }
    return std::nullopt;
}

// Both glTF kinds share one reader; the flag is true for Glb, which leaves the switch for the last
// return.
ViewMesh readFormat(ViewFormat format, const MeshInput& input) {
    switch (format) {
    case ViewFormat::Obj:
        return readObjMesh(input);
    case ViewFormat::Stl:
        return readStlMesh(input);
    case ViewFormat::Ply:
        return readPlyMesh(input);
    case ViewFormat::Gltf:
        return readGltfMesh(input, false);
    case ViewFormat::Glb:
        break;
    }
    return readGltfMesh(input, true);
}

// Y when the mesh is thinnest along Y, as a relief turned Y up is; Z otherwise.
UpAxis upOf(const ViewBounds& bounds) {
    const std::array<float, 3> size = bounds.size();
    // Both comparisons are strict, so a tie gives Z: sizes 10, 2, 8 give Y, while a cube gives Z.
    return size[1] < size[0] && size[1] < size[2] ? UpAxis::Y : UpAxis::Z;
}

} // namespace

ViewMesh readViewMesh(const std::string& path, const ViewMeshOptions& options) {
    // Tested before the file is mapped, so a wrong extension is reported without opening anything.
    if (!formatOf(path)) {
        throw Error("Not a mesh file \"" + path + "\"", Cause::MeshUnreadable,
                    "\"" + path + "\" is not a mesh file: expected .obj, .stl, .ply, .gltf or .glb");
    }
    return readMeshFile(MappedFile(path), path, options);
}

ViewMesh readMeshFile(const MappedFile& file, const std::string& path, const ViewMeshOptions& options) {
    const std::optional<ViewFormat> format = formatOf(path);
    if (!format) {
        throw Error("Not a mesh file \"" + path + "\"", Cause::MeshUnreadable,
                    "\"" + path + "\" is not a mesh file: expected .obj, .stl, .ply, .gltf or .glb");
    }
    ReadProgress progress(options.progress, path);
    const MeshInput input{path, file, options.triangleBudget, progress};
    ViewMesh mesh;
    try {
        // Kept in a named string so that the pointer from c_str() stays valid during the whole
        // read.
        const std::string noMemory = "Not enough memory to read mesh \"" + path + "\"";
        mesh = withMemoryMessage(noMemory.c_str(), [&] { return readFormat(*format, input); });
    } catch (const MeshFault& fault) {
        // Bytes that changed under the reader are no fault of the file.
        file.checkUnchanged();
        throw Error("Cannot read mesh \"" + path + "\": " + fault.what(), Cause::MeshUnreadable,
                    "mesh file \"" + path + "\" is not a readable mesh: " + fault.what());
    } catch (const Error& error) {
        // A stop the caller asked for is passed on as it is, even if the file changed meanwhile.
        if (error.cause() != Cause::Stopped) {
            file.checkUnchanged();
        }
        throw;
    }
    // A read that succeeded is checked as well, since the file may have changed after the reader's
    // last check.
    file.checkUnchanged();
    // Tests the triangles counted in the file, not those left in the mesh.
    if (mesh.fileTriangles == 0) {
        throw Error("No triangles in mesh \"" + path + "\"", Cause::MeshUnreadable,
                    "mesh file \"" + path + "\" holds no triangles");
    }
    // The bounds have to be complete before upOf compares their sizes below.
    for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
        mesh.bounds.add(mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]);
    }
    // glTF defines Y as up; for the other formats the axis is judged from the shape.
    mesh.up = *format == ViewFormat::Gltf || *format == ViewFormat::Glb ? UpAxis::Y : upOf(mesh.bounds);
    // This last report can still stop the read, in which case the Error is thrown and no mesh is
    // returned.
    progress.finish();
    return mesh;
}

} // namespace core
