// The PLY header: "ply", "format ...", "element ..." and "property ..." lines up to "end_header".
#include "core/internal/view/ply_header.h"

#include "core/internal/view/mesh_fault.h"

#include <charconv>
#include <sstream>

namespace core {

namespace {

// Turns the text at the start of a PLY file into its encoding, its elements with their properties
// in file order, and the offset where the data begins. The reader goes line by line, and a
// property line belongs to the element line last seen, so the order of lines carries meaning. Type
// words are looked up in one table that takes either spelling, such as "uchar" or "uint8". Record
// sizes and property lookups are then answered from the lists built here.
bool typeNamed(const std::string& name, PlyType& type) {
    static const struct {
        const char* names[2];
        PlyType type;
    } kTypes[] = {
        {{"char", "int8"}, PlyType::Int8},        {{"uchar", "uint8"}, PlyType::Uint8},
        {{"short", "int16"}, PlyType::Int16},     {{"ushort", "uint16"}, PlyType::Uint16},
        {{"int", "int32"}, PlyType::Int32},       {{"uint", "uint32"}, PlyType::Uint32},
        {{"float", "float32"}, PlyType::Float32}, {{"double", "float64"}, PlyType::Float64},
    };
    for (const auto& entry : kTypes) {
        if (name == entry.names[0] || name == entry.names[1]) {
            type = entry.type;
            return true;
        }
    }
    return false;
}

} // namespace

// Float64 leaves the switch and takes the 8 after it; with no default label, a compiler can warn
// when a new PlyType has no case.
std::size_t plyTypeSize(PlyType type) noexcept {
    switch (type) {
    case PlyType::Int8:
    case PlyType::Uint8:
        return 1;
    case PlyType::Int16:
    case PlyType::Uint16:
        return 2;
    case PlyType::Int32:
    case PlyType::Uint32:
    case PlyType::Float32:
        return 4;
    case PlyType::Float64:
        break;
    }
    return 8;
}

// Scans in file order, so the first of two properties with the same name wins.
int PlyElement::find(std::string_view wanted) const noexcept {
    for (std::size_t i = 0; i < properties.size(); ++i) {
        if (properties[i].name == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::size_t PlyElement::recordSize() const noexcept {
    std::size_t size = 0;
    for (const PlyProperty& property : properties) {
        // A list stores its length in each record, so no single size fits; without lists the sizes
        // add up, and three floats and three uchars give 3 * 4 + 3 * 1 = 15.
        if (property.list) {
            return 0;
        }
        size += plyTypeSize(property.type);
    }
    return size;
}

PlyHeader readPlyHeader(std::string_view bytes) {
    // "ply" must be the whole first line. Input shorter than three bytes already fails the first
    // comparison, so substr(3) is never asked for a position past the end.
    if (bytes.substr(0, 3) != "ply" || (bytes.substr(3, 1) != "\n" && bytes.substr(3, 2) != "\r\n")) {
        meshFault("it does not start with \"ply\"");
    }
    PlyHeader header;
    bool haveFormat = false;
    // The check above proved there is a newline, so find cannot fail here and at becomes 4, or 5
    // after "\r\n".
    std::size_t at = bytes.find('\n') + 1;
    std::size_t lineNumber = 1;
    while (true) {
        const std::size_t end = bytes.find('\n', at);
        // Even an "end_header" needs its newline, because the data is taken to start right after
        // it.
        if (end == std::string_view::npos) {
            meshFault("the header has no \"end_header\" line");
        }
        std::string line(bytes.substr(at, end - at));
        // Moved on before the line is looked at, so that at already stands on the first data byte
        // when "end_header" leaves the loop.
        at = end + 1;
        ++lineNumber;
        // The word extraction would skip a '\r' as white space, but the getline for the texture
        // name would keep it.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        const auto fault = [lineNumber](const std::string& what) {
            meshFault("header line " + std::to_string(lineNumber) + ": " + what);
        };
        if (keyword == "end_header") {
            break;
        }
        if (keyword == "format") {
            std::string encoding;
            std::string version;
            words >> encoding >> version;
            if (encoding == "ascii") {
                header.encoding = PlyEncoding::Ascii;
            } else if (encoding == "binary_little_endian") {
                header.encoding = PlyEncoding::LittleEndian;
            } else if (encoding == "binary_big_endian") {
                header.encoding = PlyEncoding::BigEndian;
            } else {
                fault("unknown format \"" + encoding + "\"");
            }
            haveFormat = true;
        } else if (keyword == "element") {
            PlyElement element;
            std::string count;
            words >> element.name >> count;
            const auto result = std::from_chars(count.data(), count.data() + count.size(), element.count);
            // The whole word has to be the number: "12x" stops early at the x, while "-1", an
            // empty word or a count beyond 64 bits sets ec.
            if (element.name.empty() || result.ec != std::errc() || result.ptr != count.data() + count.size()) {
                fault("an element without a name and count");
            }
            header.elements.push_back(std::move(element));
        } else if (keyword == "property") {
            if (header.elements.empty()) {
                fault("a property before any element");
            }
            PlyProperty property;
            std::string type;
            words >> type;
            if (type == "list") {
                std::string countType;
                words >> countType >> type;
                property.list = true;
                // A list names two types, count first: "list uchar int" gives countType Uint8 and
                // type Int32. A count must be a whole number, so the two floating types are
                // refused.
                if (!typeNamed(countType, property.countType) || property.countType == PlyType::Float32 ||
                    property.countType == PlyType::Float64) {
                    fault("a list whose count type is \"" + countType + "\"");
                }
            }
            if (!typeNamed(type, property.type)) {
                fault("unknown property type \"" + type + "\"");
            }
            words >> property.name;
            header.elements.back().properties.push_back(std::move(property));
        } else if (keyword == "comment") {
            std::string word;
            words >> word;
            if (word == "TextureFile") {
                // Takes the rest of the line rather than one word, so a name with spaces such as
                // "my skin.png" stays whole.
                std::getline(words >> std::ws, header.textureFile);
            }
        } else if (!keyword.empty() && keyword != "obj_info") {
            // Blank lines and "obj_info" lines do not get here; they are passed over.
            fault("unknown keyword \"" + keyword + "\"");
        }
    }
    // Checked after the loop, so the format line may stand anywhere before "end_header". Without
    // the flag, a missing line would pass as the default Ascii.
    if (!haveFormat) {
        meshFault("the header has no \"format\" line");
    }
    header.dataStart = at;
    return header;
}

} // namespace core
