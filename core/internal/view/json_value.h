// A small JSON reader for glTF: the whole text into a tree of values, with the faults a file may
// have told by their offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

class JsonValue {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    Type type() const noexcept { return m_type; }
    bool isObject() const noexcept { return m_type == Type::Object; }
    bool isArray() const noexcept { return m_type == Type::Array; }
    bool isNumber() const noexcept { return m_type == Type::Number; }
    bool isString() const noexcept { return m_type == Type::String; }

    double number() const noexcept { return m_number; }
    bool boolean() const noexcept { return m_bool; }
    const std::string& string() const noexcept { return m_string; }
    // The items of an array; empty for any other type.
    const std::vector<JsonValue>& items() const noexcept { return m_items; }
    // The member named key of an object, or nullptr (also when this is no object).
    const JsonValue* find(std::string_view key) const noexcept;

    // The number, when it is a whole number from 0 to max.
    std::optional<std::uint64_t> count(std::uint64_t max = UINT64_MAX) const noexcept;

private:
    friend class JsonParser;

    Type m_type = Type::Null;
    bool m_bool = false;
    double m_number = 0.0;
    std::string m_string;
    std::vector<JsonValue> m_items;   // an array's items, an object's member values
    std::vector<std::string> m_names; // an object's member names, in the order of m_items
};

// Parses text as one JSON value (surrounding white space allowed). Throws MeshFault
// ("JSON: ... at byte 120") for text that is not JSON or nests deeper than 200 levels.
JsonValue parseJson(std::string_view text);

} // namespace core
