// OBJ: "v" lines of 16-character fields, each followed by its "vt" and "vn" lines when the mesh
// has texture coordinates and normals, and faces that refer to them ("f a/a/a ..."); with
// positions alone and a plain grid, the exact OBJ's face lines.
#include "core/internal/formats/binary_fields.h"
#include "core/internal/formats/mesh_writer.h"
#include "core/internal/formats/obj_format.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace core {

namespace {

constexpr std::size_t kUvLineLength = 3 + 2 * kCoordinateFieldLength + 1 + 2;     // "vt " U " " V CR LF
constexpr std::size_t kNormalLineLength = 3 + 3 * kCoordinateFieldLength + 2 + 2; // "vn " X " " Y " " Z CR LF
// A reference's number is copied 16 bytes at a time: room for the longest line and one copy more.
constexpr std::size_t kNumberCopy = 16;
constexpr std::size_t kMaxFaceLineLength = 2 + 3 * (3 * 10 + 2 + 1) + 2 + kNumberCopy;

// The fields of recent values: along a row or down a column of a grid many coordinates repeat
// (a row's Y and v, a column's X and u), and each is formatted once.
class FieldCache {
public:
    FieldCache() : m_entries(std::size_t{1} << kBits) {}

    const char* field(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        Entry& entry = m_entries[(bits * 0x9E3779B1u) >> (32 - kBits)];
        if (entry.bits != bits) {
            formatCoordinate(value, entry.text);
            entry.bits = bits;
        }
        return entry.text;
    }

    // Starts loading value's entry, for a field a few vertices ahead: heights rarely repeat
    // from one vertex to the next, and a lookup that waits for memory costs more than the text.
    void prefetch(float value) const noexcept {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        __builtin_prefetch(&m_entries[(bits * 0x9E3779B1u) >> (32 - kBits)]);
    }

private:
    static constexpr unsigned kBits = 14;
    struct Entry {
        std::uint32_t bits = 0xFFFFFFFFu; // a NaN: never a coordinate
        char text[kCoordinateFieldLength] = {};
    };
    std::vector<Entry> m_entries;
};

// Fields remembered where a grid repeats them: a plane's X (and every u) column by column, down
// the rows; a row's Y (Z on a cylinder, every v) from one vertex to the next. What neither holds
// comes from the field cache.
class GridFields {
public:
    // Starts a run of count vertices, which are to be read column by column.
    void start(std::size_t count) {
        if (m_columns.size() < count * kColumnCoordinates) {
            m_columns.resize(count * kColumnCoordinates);
        }
        for (Field& previous : m_previous) {
            previous.bits = kNone;
        }
    }

    // The field of value, column coordinate k (0 or 1) of vertex i of the run.
    const char* byColumn(std::size_t i, std::size_t k, float value, FieldCache& cache) {
        Field& field = m_columns[i * kColumnCoordinates + k];
        const std::uint32_t bits = bitsOf(value);
        if (field.bits != bits) {
            field.bits = bits;
            std::memcpy(field.text, cache.field(value), kCoordinateFieldLength);
        }
        return field.text;
    }

    // The field of value, row coordinate k (0 to 2), the same as the vertex before's or not.
    const char* byRow(std::size_t k, float value, FieldCache& cache) {
        Field& field = m_previous[k];
        const std::uint32_t bits = bitsOf(value);
        if (field.bits != bits) {
            field.bits = bits;
            std::memcpy(field.text, cache.field(value), kCoordinateFieldLength);
        }
        return field.text;
    }

private:
    static constexpr std::size_t kColumnCoordinates = 2;
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu; // a NaN: never a coordinate
    struct Field {
        std::uint32_t bits = kNone;
        char text[kCoordinateFieldLength] = {};
    };
    static std::uint32_t bitsOf(float value) noexcept {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
    std::vector<Field> m_columns;
    Field m_previous[3];
};

// The decimal text of recent vertex numbers: a vertex turns up in about six triangles of the same
// row pair, and its number is formatted once for them. Made on first use: the exact OBJ's faces
// never need it.
class NumberCache {
public:
    // The entry of number (1 or more): its digits, kNumberCopy bytes readable, and their count.
    struct Entry {
        std::uint32_t number = 0;
        std::uint32_t length = 0;
        char text[kNumberCopy] = {};
    };
    const Entry& entry(std::uint32_t number) {
        if (m_entries.empty()) {
            m_entries.resize(std::size_t{1} << kBits);
        }
        Entry& entry = m_entries[number & ((1u << kBits) - 1)];
        if (entry.number != number) {
            entry.number = number;
            entry.length = static_cast<std::uint32_t>(putDecimal(entry.text, number) - entry.text);
        }
        return entry;
    }

private:
    static constexpr unsigned kBits = 15;
    std::vector<Entry> m_entries;
};

class ObjWriter final : public MeshWriter {
public:
    explicit ObjWriter(const MeshContents& contents) : m_contents(contents) {}

    void begin(ByteSink& out) override {
        if (const MeshTexture* texture = m_contents.texture.get()) {
            const std::string lines = "mtllib " + texture->materialFile + "\r\nusemtl " + kTextureMaterial + "\r\n";
            putBytes(out, lines.data(), lines.size());
        }
    }

    std::size_t vertexBytes() const override {
        const bool uv = m_contents.attributes.has(Attribute::TexCoord);
        const bool normals = m_contents.attributes.has(Attribute::Normal);
        return kVertexLineLength + (uv ? kUvLineLength : 0) + (normals ? kNormalLineLength : 0);
    }
    std::size_t triangleBytes() const override {
        return m_contents.attributes.beyondPositions() ? kMaxFaceLineLength : kMaxCellFacesLength / 2;
    }

    void vertices(ByteSink& out, const VertexStreams& vertices) override {
        const bool uv = m_contents.attributes.has(Attribute::TexCoord);
        const bool normals = m_contents.attributes.has(Attribute::Normal);
        const std::size_t maxBytes = vertexBytes();
        const VertexStream& positions = vertices[Attribute::Position];
        const VertexStream& texCoords = vertices[Attribute::TexCoord];
        const VertexStream& normalStream = vertices[Attribute::Normal];
        m_grid.start(vertices.size());
        constexpr std::size_t kAhead = 8;
        const bool yUp = m_contents.yUp;
        const std::size_t count = vertices.size();
        putEachIndex(out, count, maxBytes, [&](std::size_t i, char* text) {
            if (i + kAhead < count) {
                m_fields.prefetch(positions.at<3>(i + kAhead)[2]); // a plane's height, turned or not
            }
            const auto p = yUp ? turnedYUp(positions.at<3>(i)) : positions.at<3>(i);
            putVertexLineFrame(text);
            std::memcpy(text + kVertexX, m_grid.byColumn(i, 0, p[0], m_fields), kCoordinateFieldLength);
            std::memcpy(text + kVertexY, m_grid.byRow(0, p[1], m_fields), kCoordinateFieldLength);
            std::memcpy(text + kVertexZ, m_grid.byRow(1, p[2], m_fields), kCoordinateFieldLength);
            text += kVertexLineLength;
            if (uv) {
                const auto t = texCoords.at<2>(i);
                text = putLine("vt ", {m_grid.byColumn(i, 1, t[0], m_fields), m_grid.byRow(2, t[1], m_fields)}, text);
            }
            if (normals) {
                const auto n = yUp ? turnedYUp(normalStream.at<3>(i)) : normalStream.at<3>(i);
                char x[kCoordinateFieldLength], y[kCoordinateFieldLength], z[kCoordinateFieldLength];
                formatCoordinate(n[0], x);
                formatCoordinate(n[1], y);
                formatCoordinate(n[2], z);
                text = putLine("vn ", {x, y, z}, text);
            }
            return text;
        });
    }

    bool gridCells(ByteSink& out, std::int32_t r, std::int32_t width) override {
        if (m_contents.attributes.beyondPositions()) {
            return false;
        }
        // The exact OBJ's face lines are the same text.
        constexpr std::int32_t kCellsPerReserve = (kMaxSinkReserve - kFaceCellsSlack) / kMaxCellFacesLength;
        for (std::int32_t c = 1; c < width;) {
            const std::int32_t end = std::min(width, c + kCellsPerReserve);
            char* text = out.reserve(static_cast<std::size_t>(end - c) * kMaxCellFacesLength + kFaceCellsSlack);
            out.commit(formatFaceCells(r, c, end, width, text));
            c = end;
        }
        return true;
    }

    void triangles(ByteSink& out, std::span<const MeshTriangle> triangles, const PairVertices&) override {
        putEach(out, triangles, kMaxFaceLineLength, [this](const MeshTriangle& t, char* text) {
            *text++ = 'f';
            for (const std::uint32_t index : t.index) {
                *text++ = ' ';
                text = putReference(index, text);
            }
            *text++ = '\r';
            *text++ = '\n';
            return text;
        });
    }

private:
    // tag, then the fields apart by spaces, then CR LF.
    static char* putLine(const char* tag, std::initializer_list<const char*> fields, char* text) {
        text[0] = tag[0];
        text[1] = tag[1];
        text[2] = ' ';
        text += 3;
        bool first = true;
        for (const char* field : fields) {
            if (!first) {
                *text++ = ' ';
            }
            first = false;
            std::memcpy(text, field, kCoordinateFieldLength);
            text += kCoordinateFieldLength;
        }
        *text++ = '\r';
        *text++ = '\n';
        return text;
    }

    // "n", "n/n", "n//n" or "n/n/n" for the vertex of index n - 1: each vertex has one texture
    // coordinate and one normal of its own number.
    char* putReference(std::uint32_t index, char* text) {
        const NumberCache::Entry& number = m_numbers.entry(index + 1);
        std::memcpy(text, number.text, kNumberCopy);
        text += number.length;
        if (m_contents.attributes.beyondPositions()) {
            *text++ = '/';
            if (m_contents.attributes.has(Attribute::TexCoord)) {
                std::memcpy(text, number.text, kNumberCopy);
                text += number.length;
            }
            if (m_contents.attributes.has(Attribute::Normal)) {
                *text++ = '/';
                std::memcpy(text, number.text, kNumberCopy);
                text += number.length;
            }
        }
        return text;
    }

    MeshContents m_contents;
    FieldCache m_fields;
    GridFields m_grid;
    NumberCache m_numbers;
};

} // namespace

std::unique_ptr<MeshWriter> makeObjWriter(const MeshContents& contents) {
    return std::make_unique<ObjWriter>(contents);
}

} // namespace core
