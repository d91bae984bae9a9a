// The URIs of a glTF file: data URIs with base64 bytes, and relative references to files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {

// The bytes of a "data:[type][;base64],..." URI, or nothing when uri is no data URI. Throws
// MeshFault when it is one but not base64 or not well formed.
std::optional<std::string> dataUriBytes(std::string_view uri);

// The media type of a data URI ("image/png"), empty when it names none.
std::string dataUriType(std::string_view uri);

// A relative reference with its %XX escapes decoded ("my%20mesh.bin" -> "my mesh.bin").
std::string decodedUriPath(std::string_view uri);

} // namespace core
