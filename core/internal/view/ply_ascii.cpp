// ASCII PLY data: the numbers of each element's records, apart by any white space.
#include "core/internal/view/mesh_fault.h"
#include "core/internal/view/ply_body.h"
#include "core/internal/view/ply_values.h"
#include "core/internal/view/read_progress.h"
#include "core/internal/view/text_numbers.h"

#include <string>
#include <vector>

namespace core {

// Walks the text once from the header's end, element by element and record by record, with one
// cursor p that the small parsing helpers move forward. Vertex numbers reach their place through
// m_slotOf and leave through the vertex callback, while the items of the corner list are checked
// and leave through the face callback. Everything else is parsed just to get past it. A callback's
// false ends the pass at once.
bool PlyBody::readAscii(PassTicker& ticker, const PlyVertex& vertex, const PlyFace& face) const {
    const char* const begin = m_bytes.data();
    const char* const end = begin + m_bytes.size();
    const char* p = begin + m_header.dataStart;
    const std::size_t uvAt = hasNormals() ? 6 : 3;
    float values[8] = {};
    std::vector<std::uint32_t> corners;
    // A line break counts as plain space, so a record may run over several lines or share one.
    const auto skipSpace = [&p, end] {
        while (p < end && (text::isBlank(*p) || *p == '\n')) {
            ++p;
        }
    };
    for (std::size_t e = 0; e < m_header.elements.size(); ++e) {
        const PlyElement& element = m_header.elements[e];
        const bool isVertex = static_cast<int>(e) == m_vertex;
        const bool isFace = static_cast<int>(e) == m_face;
        // p moves only after a successful parse, so p == end on failure tells data that ran out
        // from a bad word. Records are counted from 1 in the message.
        const auto number = [&](std::uint64_t record) {
            skipSpace();
            float value = 0.0f;
            const char* next = text::parseFloat(p, end, value);
            if (next == nullptr) {
                meshFault(p == end ? "the data ends inside " + element.name + " " + std::to_string(record + 1)
                                   : element.name + " " + std::to_string(record + 1) +
                                         " holds a value that is not a number");
            }
            p = next;
            return value;
        };
        // The number must end at white space or the end of the data; otherwise "3.5" could pass as
        // 3 and leave ".5" to be taken for the next value.
        const auto integer = [&](std::uint64_t record) {
            skipSpace();
            std::int64_t value = 0;
            const char* next = text::parseInteger(p, end, value);
            if (next == nullptr || (next < end && !text::isBlank(*next) && *next != '\n')) {
                meshFault(p == end ? "the data ends inside " + element.name + " " + std::to_string(record + 1)
                                   : element.name + " " + std::to_string(record + 1) +
                                         " holds a value that is not an integer");
            }
            p = next;
            return static_cast<double>(value);
        };
        if (element.properties.empty()) {
            continue; // records without values hold no numbers, however many the header counts
        }
        for (std::uint64_t record = 0; record < element.count; ++record) {
            ticker.at(static_cast<std::size_t>(p - begin));
            corners.clear();
            for (std::size_t i = 0; i < element.properties.size(); ++i) {
                const PlyProperty& property = element.properties[i];
                if (!property.list) {
                    // Parsed even when no slot wants it, as text has no fixed width to skip by.
                    const float value = number(record);
                    if (isVertex && m_slotOf[i] >= 0) {
                        values[m_slotOf[i]] = value;
                    }
                    continue;
                }
                const double count = integer(record);
                // Tested before the cast below, as a negative count has no meaning as an unsigned
                // one.
                if (count < 0.0) {
                    meshFault(element.name + " " + std::to_string(record + 1) + " has a list of " +
                              std::to_string(static_cast<long long>(count)) + " items");
                }
                const bool isCorners = isFace && static_cast<int>(i) == m_cornerList;
                for (std::uint64_t c = 0; c < static_cast<std::uint64_t>(count); ++c) {
                    if (!isCorners) {
                        number(record);
                        continue;
                    }
                    if (!plyIntegral(property.type)) {
                        meshFault("the face corners are not integers");
                    }
                    corners.push_back(plyCorner(integer(record), vertexCount(), record));
                }
            }
            // Handed over only after the whole record, since the header may list u and v before x.
            if (isVertex) {
                plyFinishVertex(values, hasUvs(), uvAt, record);
                if (!vertex(values)) {
                    return false;
                }
            }
            // Points and edges with fewer than three corners are dropped without a fault.
            if (isFace && corners.size() >= 3 && !face(corners.data(), corners.size())) {
                return false;
            }
        }
    }
    return true;
}

} // namespace core
