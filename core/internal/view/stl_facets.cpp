// STL triangles: 50-byte records after an 84-byte header, or "facet ... vertex x y z ... endfacet"
// text.
#include "core/internal/view/stl_facets.h"

#include "core/internal/view/mapped_file.h"
#include "core/internal/view/mesh_fault.h"
#include "core/internal/view/read_progress.h"
#include "core/internal/view/text_numbers.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace core {

namespace {

// Tells binary STL from ASCII and passes the triangles of either kind to a callback.
// binaryStlTriangles judges the kind from the size and the first word; forEachStlFacet does not
// judge again but goes by the flag it is given. Both passes refill a single array of nine floats,
// so a callback must take what it needs before it returns. A callback's false ends the pass at
// once and is handed back to the caller.
static_assert(std::endian::native == std::endian::little, "binary STL fields are read as they are");

constexpr std::size_t kHeader = 84;
// 12 bytes of normal, 36 of corners and 2 of attributes.
constexpr std::size_t kRecord = 50;

bool finite(const float* values, int count) noexcept {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

// Counts newlines from the start of the file, which is slow for a large one, so it is called just
// when a fault is being worded.
std::size_t lineAt(std::string_view bytes, std::size_t offset) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
        line += bytes[i] == '\n' ? 1 : 0;
    }
    return line;
}

bool binaryFacets(const MeshInput& input, const StlFacet& facet) {
    const std::string_view bytes = input.file.bytes();
    PassTicker ticker(input.progress, input.file);
    float corners[9];
    std::uint64_t triangle = 0;
    // Goes by the bytes present, not the header's count: 184 bytes give records at 84 and 134, and
    // a partial record at the end would not be read.
    for (std::size_t at = kHeader; at + kRecord <= bytes.size(); at += kRecord, ++triangle) {
        ticker.at(at);
        // Skips the normal. The copy is needed because steps of 50 bytes leave the floats
        // unaligned.
        std::memcpy(corners, bytes.data() + at + 12, sizeof corners);
        if (!finite(corners, 9)) {
            meshFault("triangle " + std::to_string(triangle + 1) + " has a corner that is not a finite number");
        }
        if (!facet(corners)) {
            return false;
        }
    }
    return true;
}

bool textFacets(const MeshInput& input, const StlFacet& facet) {
    const std::string_view bytes = input.file.bytes();
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    PassTicker ticker(input.progress, input.file);
    float corners[9];
    int count = 0; // corners of the current facet
    // Lets a fault about a whole facet name the line where it opened, not the one where the
    // trouble was noticed.
    const char* facetStart = begin;
    const auto fault = [&](const char* at, const std::string& what) {
        meshFault("line " + std::to_string(lineAt(bytes, static_cast<std::size_t>(at - begin))) + ": " + what);
    };
    for (const char* p = begin; p < end;) {
        while (p < end && (text::isBlank(*p) || *p == '\n')) {
            ++p;
        }
        const char* word = p;
        while (p < end && !text::isBlank(*p) && *p != '\n') {
            ++p;
        }
        // Words without a branch below, such as "outer", "loop" and the numbers of a normal, are
        // passed over.
        const std::string_view name(word, static_cast<std::size_t>(p - word));
        if (name == "vertex") {
            ticker.at(static_cast<std::size_t>(word - begin));
            // Must come before the parsing: a fourth vertex would write from corners[9], past the
            // end of the array.
            if (count == 3) {
                fault(word, "a facet with more than three vertices");
            }
            for (int k = 0; k < 3; ++k) {
                p = text::skipBlanks(p, end);
                // Corners lie one after another, so the y of the second vertex goes to 3 * 1 + 1 =
                // 4.
                const char* next = text::parseFloat(p, end, corners[3 * count + k]);
                if (next == nullptr || !std::isfinite(corners[3 * count + k])) {
                    fault(p, "a vertex without three finite coordinates");
                }
                p = next;
            }
            ++count;
        } else if (name == "facet") {
            facetStart = word;
            count = 0;
        } else if (name == "endfacet") {
            if (count != 3) {
                fault(facetStart, "a facet with " + std::to_string(count) + " vertices instead of three");
            }
            count = 0;
            if (!facet(corners)) {
                return false;
            }
        } else if (name == "solid" || name == "endsolid") {
            // Otherwise a name containing "vertex" or "facet" would be taken for a keyword.
            p = text::lineEnd(p, end); // the solid's name, which may be any words
        }
    }
    // Catches text that ends after some vertices of a facet; a closed facet has set count back to
    // 0.
    if (count != 0) {
        fault(facetStart, "a facet without its \"endfacet\"");
    }
    return true;
}

} // namespace

std::optional<std::uint64_t> binaryStlTriangles(std::string_view bytes) {
    // The size is tried before the word "solid", because a binary header may begin with that word
    // too. The count is widened to 64 bits so that the product cannot wrap; a count of 2 asks for
    // 84 + 50 * 2 = 184 bytes.
    if (bytes.size() >= kHeader) {
        std::uint32_t count = 0;
        std::memcpy(&count, bytes.data() + 80, sizeof count);
        if (bytes.size() == kHeader + kRecord * std::uint64_t{count}) {
            return count;
        }
    }
    const std::size_t start = text::skipBlanks(bytes.data(), bytes.data() + bytes.size()) - bytes.data();
    if (bytes.substr(start, 5) == "solid") {
        return std::nullopt;
    }
    // From here on the file is neither kind, and what remains is to say why. The count can only be
    // read for the second message if all 84 bytes are there.
    if (bytes.size() < kHeader) {
        meshFault("a binary STL starts with 84 bytes of header and count, the file has " +
                  std::to_string(bytes.size()) + " bytes");
    }
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, sizeof count);
    meshFault("a binary STL of " + std::to_string(count) + " triangles takes " +
              std::to_string(kHeader + kRecord * std::uint64_t{count}) + " bytes, the file has " +
              std::to_string(bytes.size()));
}

bool forEachStlFacet(const MeshInput& input, bool binary, const StlFacet& facet) {
    return binary ? binaryFacets(input, facet) : textFacets(input, facet);
}

} // namespace core
