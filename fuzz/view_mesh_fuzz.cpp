// libFuzzer target for the view's mesh readers: the first byte picks the format (OBJ, STL, PLY,
// glTF, GLB) and the triangle budget, the rest is the file's content.
//
// A finding is anything but a clean core::Error (a crash, an ASan/UBSan report, a leak, a timeout,
// another exception), or a mesh that breaks its own rules: indices past the vertices, more
// triangles than the budget, attributes not one per vertex.
#include "core/error.h"
#include "core/internal/view/mapped_file.h"
#include "core/internal/view/read_mesh_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // Files beside this path (buffers, materials, pictures) are not there.
    static const char* const kPaths[] = {"/nonexistent/fuzz.obj", "/nonexistent/fuzz.stl", "/nonexistent/fuzz.ply",
                                         "/nonexistent/fuzz.gltf", "/nonexistent/fuzz.glb"};
    const std::uint8_t choice = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    core::ViewMeshOptions options;
    // A small budget now and then, so that clustering runs on small inputs too.
    options.triangleBudget = (choice & 0x80) != 0 ? 4 : 1'000'000;
    try {
        const core::ViewMesh mesh =
            core::readMeshFile(core::MappedFile::over(bytes), kPaths[(choice & 0x7F) % 5], options);
        const std::size_t vertices = mesh.vertexCount();
        bool broken = mesh.triangleCount() > options.triangleBudget || mesh.normals.size() != 3 * vertices ||
                      (!mesh.uvs.empty() && mesh.uvs.size() != 2 * vertices);
        for (const std::uint32_t index : mesh.indices) {
            broken = broken || index >= vertices;
        }
        if (broken) {
            std::abort();
        }
    } catch (const core::Error&) {
    }
    return 0;
}
