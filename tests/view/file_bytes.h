// Binary files written by hand in the view reader's tests: numbers in either byte order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace viewtest {

class FileBytes {
public:
    explicit FileBytes(bool bigEndian = false) : m_big(bigEndian) {}

    template <typename T>
    FileBytes& put(T value) {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            m_bytes += bytes[m_big ? sizeof(T) - 1 - i : i];
        }
        return *this;
    }
    FileBytes& text(const std::string& text) {
        m_bytes += text;
        return *this;
    }
    FileBytes& floats(std::initializer_list<float> values) {
        for (const float value : values) {
            put(value);
        }
        return *this;
    }
    const std::string& bytes() const noexcept { return m_bytes; }
    std::size_t size() const noexcept { return m_bytes.size(); }

private:
    bool m_big;
    std::string m_bytes;
};

// The standard base64 text of bytes.
std::string base64(const std::string& bytes);

} // namespace viewtest
