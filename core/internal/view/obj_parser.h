// OBJ text line by line: "v", "vt", "vn" and "f" lines (corners "a", "a/b", "a//c", "a/b/c", negative
// numbers counting back from the last), "mtllib" and "usemtl"; comments and other statements
// are passed over. Each corner is resolved to 0-based numbers and checked against the vertices
// read so far.
#pragma once

#include "core/internal/view/mesh_fault.h"
#include "core/internal/view/read_progress.h"
#include "core/internal/view/text_numbers.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

struct ObjCorner {
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};
    std::uint32_t position = 0;
    std::uint32_t uv = kNone;
    std::uint32_t normal = kNone;
};

// Passes over an OBJ file's text, each from where the last stopped. Visitor has:
//   bool vertex(const float* xyz)           (false stops the pass)
//   void uv(const float* uv)                (u, v as the file has them: v = 0 at the bottom)
//   void normal(const float* xyz)
//   bool face(const ObjCorner* corners, std::size_t count)   (count >= 3; false stops the pass)
//   void library(std::string_view names)   ("mtllib" line's rest)
//   void material(std::string_view name)   ("usemtl")
// and may have
//   bool measures(std::uint32_t position)  (false: the face whose first corner is at position is
//                                           passed over, its other corners neither read nor checked)
// run() returns false when the visitor stopped it: the line it refused is read again by the next
// run(). Throws MeshFault naming the line of a fault.
class ObjParser {
public:
    explicit ObjParser(std::string_view bytes) : m_bytes(bytes) {}

    // Bytes read so far.
    std::size_t offset() const noexcept { return m_offset; }

    template <typename Visitor>
    bool run(PassTicker& ticker, Visitor& visitor);

private:
    std::string_view m_bytes;
    std::size_t m_offset = 0;
    std::uint64_t m_counts[3] = {}; // v, vt, vn so far
    std::uint64_t m_line = 0;
    std::vector<ObjCorner> m_corners;
};

template <typename Visitor>
bool ObjParser::run(PassTicker& ticker, Visitor& visitor) {
    const char* const begin = m_bytes.data();
    const char* const end = begin + m_bytes.size();
    std::uint64_t* const counts = m_counts;
    std::uint64_t& line = m_line;
    std::vector<ObjCorner>& corners = m_corners;
    const auto fault = [&line](const std::string& what) { meshFault("line " + std::to_string(line) + ": " + what); };
    // Up to wanted numbers of the line from p, at least needed; how many.
    const auto floats = [&](const char* p, const char* eol, float* out, int wanted, int needed) {
        int read = 0;
        for (; read < wanted; ++read) {
            while (p < eol && text::isBlank(*p)) {
                ++p;
            }
            const char* next = p < eol ? text::parseFloat(p, eol, out[read]) : nullptr;
            if (next == nullptr) {
                break;
            }
            p = next;
        }
        if (read < needed) {
            fault("a line of fewer than " + std::to_string(needed) + " numbers");
        }
        for (int k = 0; k < read; ++k) {
            if (!std::isfinite(out[k])) {
                fault("a coordinate that is not a finite number");
            }
        }
        return read;
    };
    // Number k (0 v, 1 vt, 2 vn) of a corner: 1-based, or negative counting back.
    const auto resolve = [&](std::int64_t number, int k) {
        const auto count = static_cast<std::int64_t>(counts[k]);
        const std::int64_t index = number > 0 ? number - 1 : count + number;
        if (number == 0 || index < 0 || index >= count) {
            static const char* const kNames[] = {"vertex", "texture coordinate", "normal"};
            fault("a face refers to " + std::string(kNames[k]) + " " + std::to_string(number) + " of " +
                  std::to_string(count));
        }
        return static_cast<std::uint32_t>(index);
    };
    for (const char* p = begin + m_offset; p < end;) {
        const char* const start = p;
        // Where the next run starts when the visitor refuses this line.
        const auto refuse = [&] {
            m_offset = static_cast<std::size_t>(start - begin);
            --line;
            return false;
        };
        const char* eol = text::lineEnd(p, end);
        const char* next = eol < end ? eol + 1 : end;
        ++line;
        ticker.at(static_cast<std::size_t>(p - begin));
        p = text::skipBlanks(p, eol);
        if (eol - p >= 2 && p[0] == 'v' && text::isBlank(p[1])) {
            float xyz[3];
            floats(p + 2, eol, xyz, 3, 3);
            if (counts[0] == UINT32_MAX) {
                fault("more than 2^32 vertices");
            }
            if (!visitor.vertex(xyz)) {
                return refuse();
            }
            ++counts[0];
        } else if (eol - p >= 3 && p[0] == 'v' && p[1] == 't' && text::isBlank(p[2])) {
            float uv[3] = {0.0f, 0.0f, 0.0f};
            floats(p + 3, eol, uv, 3, 1);
            ++counts[1];
            visitor.uv(uv);
        } else if (eol - p >= 3 && p[0] == 'v' && p[1] == 'n' && text::isBlank(p[2])) {
            float xyz[3];
            floats(p + 3, eol, xyz, 3, 3);
            ++counts[2];
            visitor.normal(xyz);
        } else if (eol - p >= 2 && p[0] == 'f' && text::isBlank(p[1])) {
            corners.clear();
            for (const char* q = text::skipBlanks(p + 2, eol); q < eol; q = text::skipBlanks(q, eol)) {
                ObjCorner corner;
                std::int64_t number = 0;
                const char* after = text::parseInteger(q, eol, number);
                if (after == nullptr) {
                    fault("a face corner that is not a vertex number");
                }
                corner.position = resolve(number, 0);
                q = after;
                if constexpr (requires { visitor.measures(0u); }) {
                    if (corners.empty() && !visitor.measures(corner.position)) {
                        break;
                    }
                }
                for (int k = 1; k < 3 && q < eol && *q == '/'; ++k) {
                    ++q;
                    if (q < eol && *q == '/' && k == 1) {
                        continue; // "a//c": no texture coordinate
                    }
                    after = text::parseInteger(q, eol, number);
                    if (after == nullptr) {
                        fault("a face corner of malformed numbers");
                    }
                    (k == 1 ? corner.uv : corner.normal) = resolve(number, k);
                    q = after;
                }
                if (q < eol && !text::isBlank(*q)) {
                    fault("a face corner of malformed numbers");
                }
                corners.push_back(corner);
            }
            if (corners.empty()) {
                p = next; // passed over
                continue;
            }
            if (corners.size() < 3) {
                fault("a face of fewer than three corners");
            }
            if (!visitor.face(corners.data(), corners.size())) {
                return refuse();
            }
        } else if (text::startsWithWord(p, eol, "mtllib", 6)) {
            const char* name = text::skipBlanks(p + 6, eol);
            const char* last = eol;
            while (last > name && text::isBlank(last[-1])) {
                --last;
            }
            visitor.library(std::string_view(name, static_cast<std::size_t>(last - name)));
        } else if (text::startsWithWord(p, eol, "usemtl", 6)) {
            const char* name = text::skipBlanks(p + 6, eol);
            const char* last = eol;
            while (last > name && text::isBlank(last[-1])) {
                --last;
            }
            visitor.material(std::string_view(name, static_cast<std::size_t>(last - name)));
        }
        p = next;
    }
    m_offset = m_bytes.size();
    return true;
}

} // namespace core
