// OBJ beyond the exact text: the same vertex lines, each followed by its "vt" and "vn" lines
// when asked for, and faces that refer to them ("f a/a/a ...").
#include "core/internal/formats/binary_fields.h"
#include "core/internal/formats/format_writers.h"
#include "core/internal/obj/obj_format.h"

namespace core {

namespace {

constexpr std::size_t kUvLineLength = 3 + 2 * kCoordinateFieldLength + 1 + 2;     // "vt " U " " V CR LF
constexpr std::size_t kNormalLineLength = 3 + 3 * kCoordinateFieldLength + 2 + 2; // "vn " X " " Y " " Z CR LF
constexpr std::size_t kMaxFaceLineLength = 2 + 3 * (3 * 10 + 2 + 1) + 2;

class ObjWriter final : public MeshWriter {
public:
    explicit ObjWriter(const MeshContents& contents) : m_contents(contents) {}

    void begin(ByteSink&) override {}

    void vertices(ByteSink& out, std::span<const MeshVertex> vertices) override {
        const std::size_t maxBytes = kVertexLineLength + (m_contents.uv ? kUvLineLength : 0) +
                                     (m_contents.normals ? kNormalLineLength : 0);
        putEach(out, vertices, maxBytes, [this](const MeshVertex& v, char* text) {
            text = formatVertexLine(v.position.X, v.position.Y, v.position.Z, text);
            if (m_contents.uv) {
                text = putFields("vt ", {v.u, v.v}, text);
            }
            if (m_contents.normals) {
                text = putFields("vn ", {v.normal.X, v.normal.Y, v.normal.Z}, text);
            }
            return text;
        });
    }

    void triangles(ByteSink& out, std::span<const MeshTriangle> triangles, const PairVertices&) override {
        putEach(out, triangles, kMaxFaceLineLength, [this](const MeshTriangle& t, char* text) {
            *text++ = 'f';
            for (const std::uint32_t index : t.index) {
                *text++ = ' ';
                text = putReference(std::uint64_t{index} + 1, text);
            }
            *text++ = '\r';
            *text++ = '\n';
            return text;
        });
    }

private:
    static char* putFields(const char* tag, std::initializer_list<float> values, char* text) {
        text[0] = tag[0];
        text[1] = tag[1];
        text[2] = ' ';
        text += 3;
        bool first = true;
        for (const float value : values) {
            if (!first) {
                *text++ = ' ';
            }
            first = false;
            formatCoordinate(value, text);
            text += kCoordinateFieldLength;
        }
        *text++ = '\r';
        *text++ = '\n';
        return text;
    }

    // "n", "n/n", "n//n" or "n/n/n": each vertex has one texture coordinate and one normal of
    // its own number.
    char* putReference(std::uint64_t number, char* text) const {
        text = putDecimal(text, number);
        if (m_contents.uv || m_contents.normals) {
            *text++ = '/';
            if (m_contents.uv) {
                text = putDecimal(text, number);
            }
            if (m_contents.normals) {
                *text++ = '/';
                text = putDecimal(text, number);
            }
        }
        return text;
    }

    MeshContents m_contents;
};

} // namespace

std::unique_ptr<MeshWriter> makeObjWriter(const MeshContents& contents) {
    return std::make_unique<ObjWriter>(contents);
}

} // namespace core
