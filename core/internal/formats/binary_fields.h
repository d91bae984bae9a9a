// Little-endian fields of the binary formats, and decimal indices of the text ones.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace core {

static_assert(std::endian::native == std::endian::little, "the binary writers copy little-endian values as they are");

inline char* putFloat(char* out, float value) noexcept {
    std::memcpy(out, &value, sizeof value);
    return out + sizeof value;
}

inline char* putU32(char* out, std::uint32_t value) noexcept {
    std::memcpy(out, &value, sizeof value);
    return out + sizeof value;
}

inline char* putU16(char* out, std::uint16_t value) noexcept {
    std::memcpy(out, &value, sizeof value);
    return out + sizeof value;
}

// Writes value in decimal without leading zeros; returns the end.
inline char* putDecimal(char* out, std::uint64_t value) noexcept {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        *out++ = digits[--n];
    }
    return out;
}

} // namespace core
