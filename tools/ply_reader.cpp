/*
 * Parses a binary little-endian PLY held in memory, in two steps that must be given the same
 * bytes. The text header becomes a list of elements with typed properties and the offset where the
 * data starts. The data is then walked in exactly the order the header declares: records carry no
 * markers, so even unwanted properties have to be read to find the next one. Vertices go to a
 * callback one at a time, and triangles are returned as a list. Malformed or truncated input ends
 * in a std::runtime_error that says what is wrong.
 */
#include "tools/ply_reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace tools {

namespace {

// Marked noreturn so that functions may end in a call to it without returning a value, as plyType
// does.
[[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error(why);
}

// Looks up a type name from the header. The result has no name and a count size of 0, which marks
// a scalar; readPlyHeader fills in the name and, for a list, the count size.
PlyProperty plyType(std::string_view name, std::size_t line) {
    struct Known {
        std::string_view name;
        std::size_t size;
        bool isSigned;
        bool isFloat;
    };
    // Each type goes by two names in PLY files, the C-like one and the one with its width in bits.
    static constexpr Known kKnown[] = {
        {"char", 1, true, false},  {"int8", 1, true, false},   {"uchar", 1, false, false},  {"uint8", 1, false, false},
        {"short", 2, true, false}, {"int16", 2, true, false},  {"ushort", 2, false, false}, {"uint16", 2, false, false},
        {"int", 4, true, false},   {"int32", 4, true, false},  {"uint", 4, false, false},   {"uint32", 4, false, false},
        {"float", 4, true, true},  {"float32", 4, true, true}, {"double", 8, true, true},   {"float64", 8, true, true}};
    for (const Known& known : kKnown) {
        if (name == known.name) {
            return {"", known.size, 0, known.isSigned, known.isFloat};
        }
    }
    fail("header line " + std::to_string(line) + ": unknown type '" + std::string(name) + "'");
}

// The data's little-endian values in order; reading past the end means a truncated file.
class ValueReader {
public:
    ValueReader(std::string_view bytes, std::size_t offset) : m_fields(bytes, offset) {}

    std::size_t left() const { return m_fields.left(); }

    // Returns a double for each type: the integers in the table have at most 4 bytes, so they are
    // represented exactly.
    double value(std::size_t size, bool isSigned, bool isFloat) {
        const std::uint64_t bits = m_fields.unsignedField(size);
        if (isFloat) {
            return size == 4 ? std::bit_cast<float>(static_cast<std::uint32_t>(bits)) : std::bit_cast<double>(bits);
        }
        // A set top bit means a negative number in two's complement: the int8 byte 255 becomes 255
        // - 256 = -1. The size test keeps the shift below 64 bits.
        if (isSigned && size < 8 && (bits >> (size * 8 - 1)) != 0) {
            return static_cast<double>(bits) - static_cast<double>(std::uint64_t{1} << (size * 8));
        }
        return static_cast<double>(bits);
    }
    double scalar(const PlyProperty& property) { return value(property.size, property.isSigned, property.isFloat); }
    // The property's own signedness describes the list items, so the count is read as unsigned
    // whatever type the header gave it.
    std::uint64_t listCount(const PlyProperty& property) {
        return static_cast<std::uint64_t>(value(property.countSize, false, false));
    }
    // Moves past a property whose value is not wanted. The length of a list is known only from its
    // count, so that is read first; a count larger than the data ends in the truncation error.
    void skip(const PlyProperty& property) {
        if (property.countSize == 0) {
            scalar(property);
            return;
        }
        for (std::uint64_t i = listCount(property); i > 0; --i) {
            scalar(property);
        }
    }

private:
    ByteReader m_fields;
};

} // namespace

std::uint64_t ByteReader::unsignedField(std::size_t size) {
    // Checked before a byte is touched, so a failed read leaves the offset where it was.
    if (size > left()) {
        fail("truncated: " + std::to_string(size) + " bytes needed at offset " + std::to_string(m_offset) +
             ", the file has " + std::to_string(m_bytes.size()));
    }
    std::uint64_t value = 0;
    // Runs from the last byte, the most significant one, to the first: the bytes 44, 1 give 1 and
    // then 1 * 256 + 44 = 300.
    for (std::size_t i = size; i-- > 0;) {
        // The cast keeps a char above 127 from being sign-extended over the higher bytes.
        value = (value << 8) | static_cast<std::uint8_t>(m_bytes[m_offset + i]);
    }
    m_offset += size;
    return value;
}

// Runs of spaces and tabs count as one separator. The words are views into the line and are valid
// only as long as its bytes are.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
            ++at;
        }
        // Blanks at the end of the line leave an empty word, which is dropped.
        if (at > start) {
            words.push_back(line.substr(start, at - start));
        }
    }
    return words;
}

// Returns the first property, in file order, that has one of the names; the order of the names
// does not matter. -1 when there is none, which callers have to test before using it as an index.
int PlyElement::find(std::initializer_list<std::string_view> names) const {
    for (std::size_t i = 0; i < properties.size(); ++i) {
        if (std::find(names.begin(), names.end(), properties[i].name) != names.end()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Returns a reference into the header's own list, so the header must outlive it. readPlyData also
// relies on its address to recognise the element.
const PlyElement& PlyHeader::vertices() const {
    const auto found =
        std::find_if(elements.begin(), elements.end(), [](const PlyElement& e) { return e.name == "vertex"; });
    if (found == elements.end()) {
        fail("no vertex element");
    }
    return *found;
}

PlyHeader readPlyHeader(std::string_view bytes) {
    if (bytes.substr(0, 4) != "ply\n") {
        fail("not a PLY file: it does not start with \"ply\\n\"");
    }
    PlyHeader header;
    bool hasFormat = false;
    std::size_t at = 4;
    for (std::size_t lineNumber = 2;; ++lineNumber) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            fail("no end_header line");
        }
        const std::string_view line = bytes.substr(at, end - at);
        // Moved on before the test for end_header, so that after the loop it points at the first
        // data byte.
        at = end + 1;
        if (line == "end_header") {
            break;
        }
        const std::vector<std::string_view> words = splitWords(line);
        const std::string where = "header line " + std::to_string(lineNumber) + ": ";
        if (words.empty()) {
            fail(where + "empty");
        }
        if (words[0] == "comment" || words[0] == "obj_info") {
            continue;
        }
        if (words[0] == "format") {
            if (words.size() != 3 || words[1] != "binary_little_endian" || words[2] != "1.0") {
                fail(where + "only 'format binary_little_endian 1.0' is read");
            }
            hasFormat = true;
        } else if (words[0] == "element") {
            std::uint64_t count = 0;
            // A line without exactly three words leaves the text empty and is refused below,
            // before words[1] is used.
            const std::string_view text = words.size() == 3 ? words[2] : std::string_view();
            const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), count);
            // from_chars stops at the first character that does not fit, so the whole word must be
            // consumed: "12x" is refused, as are a negative count and one past 64 bits.
            if (text.empty() || error != std::errc() || stop != text.data() + text.size()) {
                fail(where + "bad element line");
            }
            header.elements.push_back({std::string(words[1]), count, {}});
        } else if (words[0] == "property") {
            if (header.elements.empty()) {
                fail(where + "property before any element");
            }
            PlyProperty property;
            // In "property list uchar int vertex_indices" words[2] is the type of the count, 1
            // byte, and words[3] that of the items, 4 bytes.
            if (words.size() == 5 && words[1] == "list") {
                const PlyProperty count = plyType(words[2], lineNumber);
                if (count.isFloat) {
                    fail(where + "a list count must be an integer type");
                }
                property = plyType(words[3], lineNumber);
                property.countSize = count.size;
            } else if (words.size() == 3) {
                property = plyType(words[1], lineNumber);
            } else {
                fail(where + "bad property line");
            }
            property.name = std::string(words.back());
            // A property belongs to the element line last read.
            header.elements.back().properties.push_back(property);
        } else {
            fail(where + "unknown keyword '" + std::string(words[0]) + "'");
        }
    }
    if (!hasFormat) {
        fail("no format line");
    }
    header.dataOffset = at;
    return header;
}

// The callback gets one value per entry of columns, in that order. The span refers to a buffer
// reused for each vertex, so whatever is to be kept must be copied. The columns are property
// indices of header.vertices(); one out of range throws std::out_of_range from at().
std::vector<std::array<std::uint32_t, 3>> readPlyData(std::string_view bytes, const PlyHeader& header,
                                                      std::span<const int> columns,
                                                      const std::function<void(std::span<const double>)>& onVertex) {
    const PlyElement& vertices = header.vertices();
    for (const int column : columns) {
        const PlyProperty& property = vertices.properties.at(static_cast<std::size_t>(column));
        // Only scalars are kept per record, so a list has no single value to hand over.
        if (property.countSize != 0) {
            fail("the vertex property '" + property.name + "' is a list");
        }
    }
    std::vector<std::array<std::uint32_t, 3>> triangles;
    // Past 2^32 vertices an index would not fit in a triangle.
    const double indexLimit = std::min(static_cast<double>(vertices.count), 4294967296.0);
    std::vector<double> row(columns.size());
    ValueReader reader(bytes, header.dataOffset);
    for (const PlyElement& element : header.elements) {
        // Compared by address and not by name: if a second element were called vertex, it would be
        // read past but not delivered.
        const bool isVertex = &element == &vertices;
        // -1 for elements other than face, so their lists match no index below and are skipped.
        const int indexList = element.name == "face" ? element.find({"vertex_indices", "vertex_index"}) : -1;
        if (element.name == "face" &&
            (indexList < 0 || element.properties[static_cast<std::size_t>(indexList)].countSize == 0)) {
            fail("the face element has no vertex_indices list");
        }
        // A count the file is too short for is told as truncation, not as a failed allocation.
        if (indexList >= 0 && element.count <= bytes.size()) {
            triangles.reserve(static_cast<std::size_t>(element.count));
        }
        // Holds the scalars of the current record by property index; the entries of lists stay 0.
        std::vector<double> scalars(element.properties.size());
        for (std::uint64_t record = 0; record < element.count; ++record) {
            for (std::size_t p = 0; p < element.properties.size(); ++p) {
                const PlyProperty& property = element.properties[p];
                if (property.countSize == 0) {
                    // Read for elements other than the vertices too, because reading is what moves
                    // on to the next property.
                    scalars[p] = reader.scalar(property);
                } else if (static_cast<int>(p) != indexList) {
                    reader.skip(property);
                } else {
                    const std::uint64_t count = reader.listCount(property);
                    if (count != 3) {
                        fail("face " + std::to_string(record) + " has " + std::to_string(count) +
                             " vertices, not a triangle");
                    }
                    std::array<std::uint32_t, 3> triangle{};
                    for (std::uint32_t& index : triangle) {
                        const double value = reader.scalar(property);
                        // The list items may be of a float type, so NaN, negative numbers and
                        // fractions are refused here before the conversion. With 4 vertices, 3
                        // passes while 4 and 2.5 do not.
                        if (!(value >= 0 && value < indexLimit) || value != std::floor(value)) {
                            std::ostringstream text;
                            text << "face " << record << ": index " << std::setprecision(17) << value
                                 << " out of range for " << vertices.count << " vertices";
                            fail(text.str());
                        }
                        index = static_cast<std::uint32_t>(value);
                    }
                    triangles.push_back(triangle);
                }
            }
            // Delivered only once the record is complete, since the wanted columns may lie
            // anywhere in it and in any order.
            if (isVertex) {
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    row[c] = scalars[static_cast<std::size_t>(columns[c])];
                }
                onVertex(row);
            }
        }
    }
    // Leftover bytes mean that the header and the data disagree, so what was read cannot be relied
    // on.
    if (reader.left() != 0) {
        fail(std::to_string(reader.left()) + " bytes after the last element");
    }
    return triangles;
}

} // namespace tools
