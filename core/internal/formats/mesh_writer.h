// MeshWriter: the bytes of one mesh file format, written through a ByteSink as the run makes the
// vertices and triangles, with every count the header needs known before the first vertex.
#pragma once

#include "core/internal/mesh/mesh_vertex.h"
#include "core/internal/mesh/vertex_streams.h"
#include "core/mesh_options.h"
#include "core/texture.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace core {

// Where a writer's bytes go: room for up to kMaxSinkReserve bytes at a time.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual char* reserve(std::size_t bytes) = 0;
    // Takes the bytes written since reserve up to end.
    virtual void commit(char* end) = 0;
};
inline constexpr std::size_t kMaxSinkReserve = 4096;

// Vertex indices, counter-clockwise seen from outside.
struct MeshTriangle {
    std::uint32_t index[3] = {};
};

struct MeshContents {
    std::uint64_t vertices = 0;
    std::uint64_t triangles = 0;
    AttributeSet attributes;                              // positions, and any of the other attributes
    bool yUp = false;                                     // positions and normals turned to Y up as they are written
    std::shared_ptr<const MeshTexture> texture = nullptr; // the picture the mesh carries or names, if any
};

// A position or normal as made (Z up) turned a quarter about X to Y up: (x, y, z) -> (x, z, -y).
// A rotation, not a mirror: triangles keep their winding and a solid its volume. 0 - y, so that
// a row at y = 0 gives +0 and never -0.
inline std::array<float, 3> turnedYUp(const std::array<float, 3>& p) noexcept {
    return {p[0], p[2], 0.0f - p[1]};
}
inline TNode turnedYUp(const TNode& p) noexcept {
    return {p.X, p.Z, 0.0f - p.Y};
}

class MeshWriter {
public:
    virtual ~MeshWriter() = default;

    // The header, which holds the counts.
    virtual void begin(ByteSink& out) = 0;
    // At most the bytes of one vertex and of one triangle, to size pieces of work by.
    virtual std::size_t vertexBytes() const = 0;
    virtual std::size_t triangleBytes() const = 0;
    // Whether the format lists vertices (STL repeats positions in every triangle instead).
    virtual bool listsVertices() const { return true; }
    // Whether triangles() needs the vertices of the row pair.
    virtual bool needsCorners() const { return false; }
    // The next vertices, of which the writer reads the attributes of its contents.
    virtual void vertices(ByteSink& out, const VertexStreams& vertices) = 0;
    // Triangles of one row pair; corners holds that pair's vertices when needsCorners().
    virtual void triangles(ByteSink& out, std::span<const MeshTriangle> triangles, const PairVertices& corners) = 0;

    // The triangles of row pair r of a plain grid width vertices wide, (A, B, C) and (A, C, D) for
    // each cell as MeshLayout lists them, written straight from the numbers; false when the writer
    // has no such shortcut and needs them listed.
    virtual bool gridCells(ByteSink&, std::int32_t /*r*/, std::int32_t /*width*/) { return false; }

    // Bytes of the header that can only be known once every vertex has passed (the bounds of a
    // GLB's positions), to be written at offset from the start of the file.
    struct Patch {
        std::uint64_t offset = 0;
        std::string bytes;
    };
    virtual std::optional<Patch> finalPatch() const { return std::nullopt; }
    // Bytes after the last triangle (a GLB's picture), then that many zero bytes.
    struct Trailer {
        std::string_view bytes;
        std::size_t zeros = 0;
    };
    virtual Trailer trailer() const { return {}; }
    // Takes in what part, a writer of the same mesh that wrote some of its vertices, learned from
    // them (a GLB's bounds), before finalPatch.
    virtual void combine(const MeshWriter& /*part*/) {}
};

// The writer of format for a mesh of contents. Throws ImageError when the mesh is larger than
// the format can hold (32-bit indices and counts, a GLB of at most 4 GiB).
std::unique_ptr<MeshWriter> makeMeshWriter(MeshFormat format, const MeshContents& contents);

// Copies size bytes to out through reservations of at most kMaxSinkReserve bytes.
void putBytes(ByteSink& out, const char* bytes, std::size_t size);

// Writes items 0 .. count - 1 with put(i, char* out) -> end, which writes at most maxBytes bytes,
// as many items to a reservation as fit.
template <typename Put>
void putEachIndex(ByteSink& out, std::size_t count, std::size_t maxBytes, Put&& put) {
    const std::size_t perReserve = kMaxSinkReserve / maxBytes;
    for (std::size_t i = 0; i < count;) {
        const std::size_t end = std::min(count, i + perReserve);
        char* text = out.reserve((end - i) * maxBytes);
        for (; i < end; ++i) {
            text = put(i, text);
        }
        out.commit(text);
    }
}

// putEachIndex over the items of a span, put(item, char* out) -> end.
template <typename Item, typename Put>
void putEach(ByteSink& out, std::span<const Item> items, std::size_t maxBytes, Put&& put) {
    putEachIndex(out, items.size(), maxBytes, [&](std::size_t i, char* text) { return put(items[i], text); });
}

// Writes the two triangles of each cell of row pair r of a plain grid width vertices wide, with
// put(a, b, char* out) -> end for the cell whose upper left vertex is a and lower left b, at most
// cellBytes bytes a cell.
template <typename Put>
void putGridCells(ByteSink& out, std::int32_t r, std::int32_t width, std::size_t cellBytes, Put&& put) {
    const auto w = static_cast<std::uint32_t>(width);
    const std::uint32_t above = static_cast<std::uint32_t>(r - 1) * w;
    for (std::uint32_t c = 0; c + 1 < w;) {
        const std::uint32_t end = std::min(w - 1, c + static_cast<std::uint32_t>(kMaxSinkReserve / cellBytes));
        char* text = out.reserve((end - c) * cellBytes);
        for (; c < end; ++c) {
            text = put(above + c, above + c + w, text);
        }
        out.commit(text);
    }
}

} // namespace core
