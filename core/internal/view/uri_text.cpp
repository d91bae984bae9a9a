// Data URIs (base64) and percent-escaped relative references of glTF files.
#include "core/internal/view/uri_text.h"

#include "core/internal/view/mesh_fault.h"

#include <cstdint>

namespace core {

namespace {

// Turns the URIs of a glTF file into bytes or paths. dataUriBytes() splits a data URI at its first
// comma and decodes the payload as base64 through base64Value() or, without the ";base64" marker,
// as percent-escaped text through decodedUriPath(). The functions share no state, and both digit
// helpers answer -1 for a character outside their alphabet, which the callers test before using
// the value.
int base64Value(char c) noexcept {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    // The URL-safe alphabet writes '-' and '_' where the standard one has '+' and '/'; both
    // spellings are accepted, even mixed.
    if (c == '+' || c == '-') {
        return 62;
    }
    if (c == '/' || c == '_') {
        return 63;
    }
    return -1;
}

int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::optional<std::string> dataUriBytes(std::string_view uri) {
    if (uri.substr(0, 5) != "data:") {
        return std::nullopt;
    }
    const std::size_t comma = uri.find(',');
    if (comma == std::string_view::npos) {
        meshFault("a data URI without ','");
    }
    const std::string_view header = uri.substr(5, comma - 5);
    const std::string_view payload = uri.substr(comma + 1);
    if (header.size() < 7 || header.substr(header.size() - 7) != ";base64") {
        return decodedUriPath(payload); // plain text, percent-escaped
    }
    std::string bytes;
    bytes.reserve(payload.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    std::size_t padding = 0;
    for (const char c : payload) {
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = base64Value(c);
        // Once a '=' has been met, any further digit is a fault, so padding can only end the
        // payload.
        if (value < 0 || padding > 0) {
            meshFault("a data URI whose base64 text holds '" + std::string(1, c) + "'");
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            bytes += static_cast<char>(bits >> 16);
            bytes += static_cast<char>(bits >> 8);
            bytes += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    // One leftover character carries 6 bits, less than a byte, so no valid text ends that way.
    if (count == 1 || padding > 2) {
        meshFault("a data URI whose base64 text is cut short");
    }
    // Leftover bits below the last whole byte are dropped: "TWE=" leaves three characters, 18
    // bits, whose top 16 give 'M' and 'a'.
    if (count == 2) {
        bytes += static_cast<char>(bits >> 4);
    } else if (count == 3) {
        bytes += static_cast<char>(bits >> 10);
        bytes += static_cast<char>(bits >> 2);
    }
    return bytes;
}

std::string dataUriType(std::string_view uri) {
    if (uri.substr(0, 5) != "data:") {
        return {};
    }
    // Without a comma find() gives npos, and substr() cuts the huge length down to the end of uri.
    const std::string_view header = uri.substr(5, uri.find(',') - 5);
    return std::string(header.substr(0, header.find(';')));
}

std::string decodedUriPath(std::string_view uri) {
    std::string path;
    path.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // A '%' without two hex digits after it is copied as it stands, so "100%" comes out
        // unchanged.
        if (uri[i] == '%' && i + 2 < uri.size() && hexValue(uri[i + 1]) >= 0 && hexValue(uri[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2]));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

} // namespace core
