// Little-endian fields of the binary formats, and decimal indices of the text ones.
#pragma once

#include <bit>
#include <cstddef>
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

// Copies components floats from a vertex stream as they are. The usual counts are copies of a
// fixed size, which the compiler makes two or three moves instead of a call.
inline char* putComponents(char* out, const char* from, std::size_t components) noexcept {
    switch (components) {
    case 2:
        std::memcpy(out, from, 2 * sizeof(float));
        return out + 2 * sizeof(float);
    case 3:
        std::memcpy(out, from, 3 * sizeof(float));
        return out + 3 * sizeof(float);
    default:
        std::memcpy(out, from, components * sizeof(float));
        return out + components * sizeof(float);
    }
}

// Writes value in decimal without leading zeros; returns the end. Two digits at a time, straight
// into out: the face lines of a large mesh are mostly numbers.
inline char* putDecimal(char* out, std::uint64_t value) noexcept {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    int digits = 1;
    for (std::uint64_t rest = value; rest >= 10; rest /= 10) {
        ++digits;
    }
    char* p = out + digits;
    while (value >= 100) {
        const auto pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        *--p = kPairs[pair + 1];
        *--p = kPairs[pair];
    }
    if (value >= 10) {
        const auto pair = static_cast<std::size_t>(value) * 2;
        *--p = kPairs[pair + 1];
        *--p = kPairs[pair];
    } else {
        *--p = static_cast<char>('0' + value);
    }
    return out + digits;
}

} // namespace core
