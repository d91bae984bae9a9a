// JSON text to values: a recursive descent over the text, with a depth limit so that hostile
// nesting fails cleanly instead of exhausting the stack.
#include "core/internal/view/json_value.h"

#include "core/internal/view/mesh_fault.h"

#include <charconv>
#include <cmath>

namespace core {

// A linear search in file order, so of two members with the same name the first is found. m_names
// is filled for objects alone, which is why any other type gives nullptr. The pointer refers into
// this value.
const JsonValue* JsonValue::find(std::string_view key) const noexcept {
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == key) {
            return &m_items[i];
        }
    }
    return nullptr;
}

std::optional<std::uint64_t> JsonValue::count(std::uint64_t max) const noexcept {
    // Written as !(m_number >= 0.0) so that NaN is refused too. What counts is the value and not
    // the spelling: 3.0 and 1e2 give 3 and 100, 2.5 gives nothing. The last test is needed for the
    // default max: UINT64_MAX as a double rounds up to 2^64, so 2^64 itself would pass the
    // comparison before it, and its conversion would be undefined.
    if (m_type != Type::Number || !(m_number >= 0.0) || m_number != std::floor(m_number) ||
        m_number > static_cast<double>(max) || m_number >= 18446744073709551616.0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(m_number);
}

// Reads the text once from front to back with m_at as the only position. Each parse function
// starts at the first character of its value and leaves m_at just behind the last one; white space
// is skipped by whoever expects the next token. Errors leave through fail as exceptions, so no
// function returns a partial value. The text is only viewed and must outlive the parser.
class JsonParser {
public:
    explicit JsonParser(std::string_view text) : m_text(text) {}

    JsonValue document() {
        JsonValue value = parseValue(0);
        skipSpace();
        // A JSON text is one value, so "{} {}" fails here, at byte 3.
        if (m_at != m_text.size()) {
            fail("text after the end of the document");
        }
        return value;
    }

private:
    // The outermost value is at depth 0 and each object or array adds one for what it holds.
    static constexpr int kMaxDepth = 200;

    // Reports m_at as it stands, which may be just behind the cause: a control character in a
    // string has already been stepped over when it is refused.
    [[noreturn]] void fail(const std::string& what) const {
        meshFault("JSON: " + what + " at byte " + std::to_string(m_at));
    }

    void skipSpace() noexcept {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r')) {
            ++m_at;
        }
    }

    // Steps over c if it comes next. White space is not skipped, so callers do that first where it
    // is allowed; within a number it must not be.
    bool take(char c) noexcept {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    void expectWord(std::string_view word) {
        // Near the end of the text substr gives fewer characters, which then do not match. What
        // follows the word is left to the caller: "truex" passes here and fails at the x.
        if (m_text.substr(m_at, word.size()) != word) {
            fail("an unknown word");
        }
        m_at += word.size();
    }

    JsonValue parseValue(int depth) {
        if (depth > kMaxDepth) {
            fail("values nested too deep");
        }
        skipSpace();
        if (m_at >= m_text.size()) {
            fail("an unexpected end");
        }
        JsonValue value;
        // The first character decides the type. false and null set less than the others because a
        // new JsonValue already is Null with m_bool false.
        switch (m_text[m_at]) {
        case '{':
            parseObject(value, depth);
            break;
        case '[':
            parseArray(value, depth);
            break;
        case '"':
            value.m_type = JsonValue::Type::String;
            value.m_string = parseString();
            break;
        case 't':
            expectWord("true");
            value.m_type = JsonValue::Type::Bool;
            value.m_bool = true;
            break;
        case 'f':
            expectWord("false");
            value.m_type = JsonValue::Type::Bool;
            break;
        case 'n':
            expectWord("null");
            break;
        // Any other character is taken for the start of a number, so a stray one such as ']' is
        // reported as a malformed number.
        default:
            value.m_type = JsonValue::Type::Number;
            value.m_number = parseNumber();
        }
        return value;
    }

    void parseObject(JsonValue& value, int depth) {
        value.m_type = JsonValue::Type::Object;
        ++m_at;
        skipSpace();
        // The empty object has to be handled first, as the loop below expects at least one member.
        // For the same reason {"a":1,} fails: after a comma a quoted name must come.
        if (take('}')) {
            return;
        }
        do {
            skipSpace();
            if (m_at >= m_text.size() || m_text[m_at] != '"') {
                fail("a member without a quoted name");
            }
            // The name and its value are added in step, since find uses the index of the name for
            // the value. Repeated names are all kept.
            value.m_names.push_back(parseString());
            skipSpace();
            if (!take(':')) {
                fail("a member name without ':'");
            }
            value.m_items.push_back(parseValue(depth + 1));
            skipSpace();
        } while (take(','));
        if (!take('}')) {
            fail("an object without its '}'");
        }
    }

    void parseArray(JsonValue& value, int depth) {
        value.m_type = JsonValue::Type::Array;
        ++m_at;
        skipSpace();
        if (take(']')) {
            return;
        }
        do {
            // After a comma another value must follow, so [1,] fails in parseValue on the bracket.
            value.m_items.push_back(parseValue(depth + 1));
            skipSpace();
        } while (take(','));
        if (!take(']')) {
            fail("an array without its ']'");
        }
    }

    // Walks over the number by the grammar first and converts afterwards, because std::from_chars
    // alone would accept forms that JSON forbids, such as 01, 1. and inf.
    double parseNumber() {
        // JSON's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
        const std::size_t start = m_at;
        take('-');
        const auto digits = [this] {
            const std::size_t from = m_at;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
                ++m_at;
            }
            return m_at - from;
        };
        const std::size_t whole = digits();
        // At least one digit, and no leading zero before others: "0" has whole = 1 and passes,
        // "01" has whole = 2 with a '0' first and fails.
        if (whole == 0 || (whole > 1 && m_text[m_at - whole] == '0')) {
            fail("a malformed number");
        }
        if (take('.') && digits() == 0) {
            fail("a malformed number");
        }
        if (take('e') || take('E')) {
            // The sign is optional, and at most one is taken: "1e+-5" finds no digits after the
            // plus and fails.
            if (!take('+')) {
                take('-');
            }
            if (digits() == 0) {
                fail("a malformed number");
            }
        }
        double number = 0.0;
        // Independent of the locale, so the point is the decimal mark everywhere. A value too
        // large for a double, such as 1e400, is refused and does not become infinite.
        const auto result = std::from_chars(m_text.data() + start, m_text.data() + m_at, number);
        if (result.ec != std::errc() || !std::isfinite(number)) {
            fail("a number out of range");
        }
        return number;
    }

    unsigned hexDigits() {
        // m_at is at most the size, so the subtraction cannot wrap, and the loop below can read
        // its four characters without further tests.
        if (m_text.size() - m_at < 4) {
            fail("a short \\u escape");
        }
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            // Makes room for the next digit, the highest coming first: 00e9 grows through 0, 0 and
            // 0xE to 0xE9.
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                fail("a malformed \\u escape");
            }
        }
        return code;
    }

    // Appends code in one to four bytes, the first telling the length and the others carrying six
    // bits each. 0xE9 gives 0xC3 0xA9. Surrogates must be resolved before, as parseString does,
    // because UTF-8 has no form for them.
    static void putUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Gives the string with its escapes resolved. Bytes outside escapes are copied as they are,
    // without a check that they form valid UTF-8.
    std::string parseString() {
        ++m_at; // the opening quote
        std::string out;
        while (true) {
            if (m_at >= m_text.size()) {
                fail("a string without its closing quote");
            }
            const char c = m_text[m_at++];
            if (c == '"') {
                return out;
            }
            // The cast is needed where char is signed: bytes of UTF-8 sequences from 0x80 up would
            // be negative there and count as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("a control character in a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size()) {
                fail("a string without its closing quote");
            }
            const char escape = m_text[m_at++];
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code = hexDigits();
                if (code >= 0xD800 && code < 0xDC00 && m_text.substr(m_at, 2) == "\\u") {
                    m_at += 2;
                    const unsigned low = hexDigits();
                    code = low >= 0xDC00 && low < 0xE000 ? 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
                } else if (code >= 0xD800 && code < 0xE000) {
                    code = 0xFFFD; // a lone surrogate
                }
                putUtf8(out, code);
                break;
            }
            default:
                fail("an unknown escape in a string");
            }
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// The values hold copies of their strings, so text is needed only during the call.
JsonValue parseJson(std::string_view text) {
    return JsonParser(text).document();
}

} // namespace core
