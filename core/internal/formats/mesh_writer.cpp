// makeMeshWriter: the writer of a format, once the mesh is known to fit it.
#include "core/internal/formats/mesh_writer.h"

#include "core/error.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace core {

namespace {

constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void tooLarge(const std::string& what) {
    throw ImageError(what, Cause::ImageTooLarge);
}

} // namespace

std::unique_ptr<MeshWriter> makeMeshWriter(MeshFormat format, const MeshContents& contents) {
    const std::string name = formatName(format);
    // Checked before the writer is built, so its constructor can multiply this count in 64 bits
    // without overflow: 4294967295 triangles of 12 bytes are about 52 billion bytes.
    if (contents.triangles > kMaxU32) {
        tooLarge("The mesh has " + std::to_string(contents.triangles) + " triangles; " + name + " files hold at most " +
                 std::to_string(kMaxU32));
    }
    std::unique_ptr<MeshWriter> writer = formatRow(format).makeWriter(contents);
    // Only the finished writer can tell whether its format numbers vertices; one that repeats
    // positions in its triangles has no such limit.
    if (writer->listsVertices() && contents.vertices > kMaxU32) {
        tooLarge("The mesh has " + std::to_string(contents.vertices) + " vertices; " + name + " files number at most " +
                 std::to_string(kMaxU32));
    }
    return writer;
}

// Each piece is committed before the next is reserved: 10000 bytes go out as 4096, 4096 and 1808,
// and size 0 reserves nothing.
void putBytes(ByteSink& out, const char* bytes, std::size_t size) {
    while (size > 0) {
        const std::size_t n = std::min(size, kMaxSinkReserve);
        char* room = out.reserve(n);
        std::memcpy(room, bytes, n);
        out.commit(room + n);
        bytes += n;
        size -= n;
    }
}

} // namespace core
