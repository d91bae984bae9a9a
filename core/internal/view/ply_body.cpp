// PLY data: where the elements lie, and binary records of either byte order, element by element
// (ASCII numbers in ply_ascii.cpp).
#include "core/internal/view/ply_body.h"

#include "core/internal/view/mapped_file.h"
#include "core/internal/view/mesh_fault.h"
#include "core/internal/view/narrow_float.h"
#include "core/internal/view/ply_values.h"
#include "core/internal/view/read_progress.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace core {

namespace {

// Turns the header's description into indexes and byte offsets once, in the constructor, then
// streams the data through two callbacks. A binary pass keeps one cursor that moves through the
// elements in file order; vertices of one size and simple little-endian triangle or polygon lists
// take short loops of their own, and the rest goes property by property. The same offsets let a
// single position be read again later, outside a pass. Sizes are checked by division against the
// bytes left, so a huge count in the header cannot wrap the arithmetic.
static_assert(std::endian::native == std::endian::little, "little-endian PLY values are read as they are");

// Rows stand in the order of m_slots. Within a row the earlier name wins when a file has several,
// and nullptr fills the unused places.
constexpr const char* kSlotNames[][4] = {
    {"x", nullptr},
    {"y", nullptr},
    {"z", nullptr},
    {"nx", nullptr},
    {"ny", nullptr},
    {"nz", nullptr},
    {"u", "s", "texture_u", "texture_s"},
    {"v", "t", "texture_v", "texture_t"},
};

// Copies byte by byte through memcpy because a value may start at any address: records are packed,
// without padding.
template <typename T>
T load(const char* p, bool big) noexcept {
    T value;
    if (!big) {
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    // Reversed into native order: the big-endian bytes 00 00 01 02 become 02 01 00 00, which is
    // 258 as an int.
    char bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bytes[i] = p[sizeof(T) - 1 - i];
    }
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// A double holds every one of these types exactly, 32-bit integers included, so counts, corners
// and coordinates can share this one path.
double valueAt(const char* p, PlyType type, bool big) noexcept {
    switch (type) {
    case PlyType::Int8:
        return static_cast<signed char>(*p);
    case PlyType::Uint8:
        return static_cast<unsigned char>(*p);
    case PlyType::Int16:
        return load<std::int16_t>(p, big);
    case PlyType::Uint16:
        return load<std::uint16_t>(p, big);
    case PlyType::Int32:
        return load<std::int32_t>(p, big);
    case PlyType::Uint32:
        return load<std::uint32_t>(p, big);
    case PlyType::Float32:
        return load<float>(p, big);
    case PlyType::Float64:
        break;
    }
    return load<double>(p, big);
}

} // namespace

// Keeps only a view of bytes, so the caller's data must outlive this object. The steps build on
// each other: slots are found, incomplete groups dropped, then m_slotOf numbered, and only then do
// valueCount and the offsets hold.
PlyBody::PlyBody(std::string_view bytes, PlyHeader header) : m_bytes(bytes), m_header(std::move(header)) {
    for (std::size_t e = 0; e < m_header.elements.size(); ++e) {
        const std::string& name = m_header.elements[e].name;
        // The first element of each name counts; a later one of the same name is read past like
        // any other element.
        if (name == "vertex" && m_vertex < 0) {
            m_vertex = static_cast<int>(e);
        } else if (name == "face" && m_face < 0) {
            m_face = static_cast<int>(e);
        }
    }
    if (m_vertex < 0) {
        meshFault("the header has no vertex element");
    }
    const PlyElement& vertex = vertices();
    // Corners are handed over as 32-bit indexes, so each vertex needs a number that fits.
    if (vertex.count > UINT32_MAX) {
        meshFault("more than 2^32 vertices");
    }
    for (std::size_t slot = 0; slot < 8; ++slot) {
        for (const char* name : kSlotNames[slot]) {
            if (name != nullptr && m_slots[slot] < 0) {
                m_slots[slot] = vertex.find(name);
            }
        }
    }
    if (m_slots[0] < 0 || m_slots[1] < 0 || m_slots[2] < 0) {
        meshFault("the vertex element has no x, y and z");
    }
    // Normals and texture coordinates only when whole.
    if (m_slots[3] < 0 || m_slots[4] < 0 || m_slots[5] < 0) {
        m_slots[3] = m_slots[4] = m_slots[5] = -1;
    }
    if (m_slots[6] < 0 || m_slots[7] < 0) {
        m_slots[6] = m_slots[7] = -1;
    }
    // Numbers the slots in use without gaps: properties x, y, z, red, u, v give 0, 1, 2, -1, 3, 4,
    // so u lands at 3 when there are no normals.
    m_slotOf.assign(vertex.properties.size(), -1);
    int value = 0;
    for (std::size_t slot = 0; slot < 8; ++slot) {
        if (m_slots[slot] >= 0) {
            if (vertex.properties[static_cast<std::size_t>(m_slots[slot])].list) {
                meshFault("the vertex property \"" + vertex.properties[static_cast<std::size_t>(m_slots[slot])].name +
                          "\" is a list");
            }
            m_slotOf[static_cast<std::size_t>(m_slots[slot])] = value++;
        }
    }
    if (m_face >= 0) {
        m_cornerList = faces().find("vertex_indices");
        if (m_cornerList < 0) {
            m_cornerList = faces().find("vertex_index");
        }
        if (m_cornerList < 0 || !faces().properties[static_cast<std::size_t>(m_cornerList)].list) {
            meshFault("the face element has no list vertex_indices");
        }
    }
    // A binary file's vertices at fixed places: every element before them of fixed size too.
    if (m_header.encoding != PlyEncoding::Ascii && vertex.recordSize() != 0) {
        std::uint64_t start = m_header.dataStart;
        bool fixed = true;
        for (int e = 0; e < m_vertex && fixed; ++e) {
            const PlyElement& element = m_header.elements[static_cast<std::size_t>(e)];
            // A count the file cannot hold is found when it is read; its size must not wrap here.
            fixed = element.recordSize() != 0 && element.count <= bytes.size() / element.recordSize();
            start += fixed ? element.count * element.recordSize() : 0;
        }
        // Set even when the start turns out not to be fixed; m_vertexStart staying 0 is what tells
        // the readers so.
        m_vertexSize = vertex.recordSize();
        // The min keeps the subtraction from wrapping when start lies past the end. With 1000
        // bytes, start 200 and 12-byte records, up to 66 vertices fit.
        if (fixed && vertex.count <= (bytes.size() - std::min<std::uint64_t>(start, bytes.size())) / m_vertexSize) {
            m_vertexStart = static_cast<std::size_t>(start);
            m_offsets.assign(valueCount(), 0);
            m_types.assign(valueCount(), PlyType::Float32);
            std::size_t offset = 0;
            // Offsets add up over all properties, unused ones too: float x, y, z, uchar red, float
            // u, v give 0, 4, 8, 13 and 17.
            for (std::size_t p = 0; p < vertex.properties.size(); ++p) {
                if (m_slotOf[p] >= 0) {
                    m_offsets[static_cast<std::size_t>(m_slotOf[p])] = offset;
                    m_types[static_cast<std::size_t>(m_slotOf[p])] = vertex.properties[p].type;
                }
                offset += plyTypeSize(vertex.properties[p].type);
            }
        }
    }
}

// Needs vertexAtFixedPlace() and a vertex below vertexCount(); neither is checked here. Slots 0 to
// 2 are always filled, so k also indexes m_offsets directly.
void PlyBody::positionAt(std::uint64_t vertex, float* p) const noexcept {
    const char* record = m_bytes.data() + m_vertexStart + vertex * m_vertexSize;
    const bool big = m_header.encoding == PlyEncoding::BigEndian;
    for (std::size_t k = 0; k < 3; ++k) {
        const PlyType type = vertices().properties[static_cast<std::size_t>(m_slots[k])].type;
        p[k] = narrowFloat(valueAt(record + m_offsets[k], type, big));
    }
}

// The min stops the range at the last vertex, so a larger number does not give back the data
// behind it.
void PlyBody::releaseVertices(const MappedFile& file, std::uint64_t vertex) const noexcept {
    if (vertexAtFixedPlace()) {
        file.release(m_vertexStart, m_vertexStart + std::min(vertex, vertexCount()) * m_vertexSize);
    }
}

bool PlyBody::read(PassTicker& ticker, const PlyVertex& vertex, const PlyFace& face) const {
    return m_header.encoding == PlyEncoding::Ascii ? readAscii(ticker, vertex, face) : readBinary(ticker, vertex, face);
}

bool PlyBody::readBinary(PassTicker& ticker, const PlyVertex& vertex, const PlyFace& face) const {
    const bool big = m_header.encoding == PlyEncoding::BigEndian;
    const char* const begin = m_bytes.data();
    const char* const end = begin + m_bytes.size();
    const char* p = begin + m_header.dataStart;
    const std::size_t uvAt = hasNormals() ? 6 : 3;
    float values[8] = {};
    std::vector<std::uint32_t> corners;
    for (std::size_t e = 0; e < m_header.elements.size(); ++e) {
        const PlyElement& element = m_header.elements[e];
        const bool isVertex = static_cast<int>(e) == m_vertex;
        const bool isFace = static_cast<int>(e) == m_face;
        // Both short loops take p by reference and leave it behind their element, where the next
        // one starts.
        if (isVertex && vertexAtFixedPlace()) {
            if (!readFixedVertices(p, ticker, vertex)) {
                return false;
            }
            continue;
        }
        if (isFace && plainFaces()) {
            if (!readPlainFaces(p, ticker, face)) {
                return false;
            }
            continue;
        }
        if (element.properties.empty()) {
            continue; // records without values take no bytes, however many the header counts
        }
        // An element nobody asks for is jumped in one step. With 100 bytes left and 12-byte
        // records, 8 are whole, so a count of 9 is reported as cut short after 8.
        if (!isVertex && !isFace && element.recordSize() != 0) {
            if (element.count > static_cast<std::uint64_t>(end - p) / element.recordSize()) {
                plyCutShort(element.name, static_cast<std::uint64_t>(end - p) / element.recordSize());
            }
            p += element.count * element.recordSize();
            continue;
        }
        for (std::uint64_t record = 0; record < element.count; ++record) {
            ticker.at(static_cast<std::size_t>(p - begin));
            corners.clear();
            for (std::size_t i = 0; i < element.properties.size(); ++i) {
                const PlyProperty& property = element.properties[i];
                const std::size_t size = plyTypeSize(property.type);
                if (!property.list) {
                    // Compares the bytes left rather than forming p + size, which could point past
                    // the data.
                    if (static_cast<std::size_t>(end - p) < size) {
                        plyCutShort(element.name, record);
                    }
                    if (isVertex && m_slotOf[i] >= 0) {
                        values[m_slotOf[i]] = narrowFloat(valueAt(p, property.type, big));
                    }
                    p += size;
                    continue;
                }
                const std::size_t countSize = plyTypeSize(property.countType);
                if (static_cast<std::size_t>(end - p) < countSize) {
                    plyCutShort(element.name, record);
                }
                const double counted = valueAt(p, property.countType, big);
                if (counted < 0.0) {
                    meshFault(element.name + " " + std::to_string(record + 1) + " has a list of " +
                              std::to_string(static_cast<long long>(counted)) + " items");
                }
                const auto count = static_cast<std::uint64_t>(counted);
                p += countSize;
                // Dividing avoids the overflow count * size could have. Once this passes, every
                // item of the list lies within the data and needs no check of its own.
                if (count > static_cast<std::uint64_t>(end - p) / size) {
                    plyCutShort(element.name, record);
                }
                if (isFace && static_cast<int>(i) == m_cornerList) {
                    if (!plyIntegral(property.type)) {
                        meshFault("the face corners are not integers");
                    }
                    for (std::uint64_t c = 0; c < count; ++c) {
                        corners.push_back(plyCorner(valueAt(p + c * size, property.type, big), vertexCount(), record));
                    }
                }
                p += count * size;
            }
            if (isVertex) {
                plyFinishVertex(values, hasUvs(), uvAt, record);
                if (!vertex(values)) {
                    return false;
                }
            }
            // Shorter faces are dropped, but their corners have been checked by then.
            if (isFace && corners.size() >= 3 && !face(corners.data(), corners.size())) {
                return false;
            }
        }
    }
    return true;
}

// Visits only the values in use, through m_offsets and m_types, so colours and the like are never
// decoded. p moves in the loop header, so it ends just behind the last vertex.
bool PlyBody::readFixedVertices(const char*& p, PassTicker& ticker, const PlyVertex& vertex) const {
    // The constructor found room for every vertex in the file.
    const bool big = m_header.encoding == PlyEncoding::BigEndian;
    const std::size_t values = valueCount();
    const std::size_t uvAt = hasNormals() ? 6 : 3;
    const char* const begin = m_bytes.data();
    float read[8] = {};
    for (std::uint64_t record = 0; record < vertexCount(); ++record, p += m_vertexSize) {
        ticker.at(static_cast<std::size_t>(p - begin));
        for (std::size_t k = 0; k < values; ++k) {
            // These bits are already the float wanted, so they skip the switch and the trip
            // through double.
            if (m_types[k] == PlyType::Float32 && !big) {
                std::memcpy(&read[k], p + m_offsets[k], sizeof(float));
            } else {
                read[k] = narrowFloat(valueAt(p + m_offsets[k], m_types[k], big));
            }
        }
        plyFinishVertex(read, hasUvs(), uvAt, record);
        if (!vertex(read)) {
            return false;
        }
    }
    return true;
}

// m_face is tested first because faces() indexes with it. With a single property, the constructor
// has already made sure that it is the corner list.
bool PlyBody::plainFaces() const noexcept {
    if (m_face < 0 || m_header.encoding != PlyEncoding::LittleEndian || faces().properties.size() != 1) {
        return false;
    }
    const PlyProperty& list = faces().properties.front();
    return list.countType == PlyType::Uint8 && (list.type == PlyType::Int32 || list.type == PlyType::Uint32);
}

bool PlyBody::readPlainFaces(const char*& p, PassTicker& ticker, const PlyFace& face) const {
    const char* const begin = m_bytes.data();
    const char* const end = begin + m_bytes.size();
    const bool signedCorners = faces().properties.front().type == PlyType::Int32;
    const std::uint64_t vertices = vertexCount();
    // 255 is the most a uchar count can say, so any face fits without allocating.
    std::uint32_t corners[255];
    for (std::uint64_t record = 0; record < faceCount(); ++record) {
        ticker.at(static_cast<std::size_t>(p - begin));
        // The count byte itself must exist before it is read; the next test then covers the
        // corners, 1 + 16 = 17 bytes for a quad.
        if (p == end) {
            plyCutShort("face", record);
        }
        const auto count = static_cast<std::size_t>(static_cast<unsigned char>(*p));
        if (static_cast<std::size_t>(end - p) < 1 + 4 * count) {
            plyCutShort("face", record);
        }
        std::memcpy(corners, p + 1, 4 * count);
        p += 1 + 4 * count;
        for (std::size_t c = 0; c < count; ++c) {
            // Corners are compared as unsigned: -1 arrives as 4294967295, which is never below a
            // vertex count the constructor lets through.
            if (corners[c] >= vertices) { // a negative int too
                const double value = signedCorners ? static_cast<double>(static_cast<std::int32_t>(corners[c]))
                                                   : static_cast<double>(corners[c]);
                // Called for its fault, not its result; the value is turned back to signed first,
                // so -1 is passed as -1.
                plyCorner(value, vertices, record);
            }
        }
        if (count >= 3 && !face(corners, count)) {
            return false;
        }
    }
    return true;
}

} // namespace core
