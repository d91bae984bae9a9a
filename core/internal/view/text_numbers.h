// Numbers of the text formats (OBJ, ASCII STL and PLY), read in place: the common decimal forms
// on a fast path that rounds as from_chars does, anything else through from_chars itself.
#pragma once

#include "core/internal/view/narrow_float.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace core::text {

inline bool isBlank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

inline bool isDigit(char c) noexcept {
    return static_cast<unsigned char>(c - '0') < 10;
}

inline const char* skipBlanks(const char* p, const char* end) noexcept {
    while (p < end && isBlank(*p)) {
        ++p;
    }
    return p;
}

// The end of the line at p: its '\n', or end.
inline const char* lineEnd(const char* p, const char* end) noexcept {
    const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return found != nullptr ? static_cast<const char*>(found) : end;
}

// Whether [p, end) starts with word followed by a blank or its end.
inline bool startsWithWord(const char* p, const char* end, const char* word, std::size_t length) noexcept {
    return static_cast<std::size_t>(end - p) >= length && std::memcmp(p, word, length) == 0 &&
           (static_cast<std::size_t>(end - p) == length || isBlank(p[length]) || p[length] == '\n');
}

namespace detail {

inline constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr double kInversePowers[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                            1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                            1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// from_chars for what the fast path leaves: long mantissas, large exponents, "inf", "nan".
[[gnu::noinline]] inline const char* slowFloat(const char* p, const char* end, float& out) noexcept {
    const char* start = p < end && *p == '+' ? p + 1 : p;
    auto result = std::from_chars(start, end, out);
    if (result.ec == std::errc::result_out_of_range) {
        double wide = 0.0; // beyond a float: infinite or zero as the cast makes it
        result = std::from_chars(start, end, wide);
        if (result.ec != std::errc()) {
            return nullptr;
        }
        out = narrowFloat(wide);
        return result.ptr;
    }
    return result.ec == std::errc() ? result.ptr : nullptr;
}

} // namespace detail

namespace detail {

// Whether the 8 bytes at p are all digits, and their value (as in fast_float: two digits, then
// four, then eight at a time in one 64-bit word).
inline bool eightDigits(const char* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return ((word & 0xF0F0F0F0F0F0F0F0u) | (((word + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) ==
           0x3333333333333333u;
}
inline std::uint32_t eightDigitsValue(const char* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    word -= 0x3030303030303030u;
    word = (word * 10) + (word >> 8);
    word = (((word & 0x000000FF000000FFu) * 0x000F424000000064u) +
            (((word >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
           32;
    return static_cast<std::uint32_t>(word);
}

// Appends the digits at s to mantissa; returns their end. count gets how many.
inline const char* digits(const char* s, const char* end, std::uint64_t& mantissa, std::size_t& count) noexcept {
    const char* start = s;
    while (end - s >= 8 && eightDigits(s)) {
        mantissa = mantissa * 100000000u + eightDigitsValue(s);
        s += 8;
    }
    while (s < end && isDigit(*s)) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*s - '0');
        ++s;
    }
    count = static_cast<std::size_t>(s - start);
    return s;
}

} // namespace detail

// Reads a decimal number at p ("-1.5", "2.442002445E-01", "7", "1e3"); returns the end of it, or
// nullptr when p holds none. The value is rounded to the nearest float, as from_chars rounds.
[[gnu::always_inline]] inline const char* parseFloat(const char* p, const char* end, float& out) noexcept {
    const char* s = p;
    const bool negative = s < end && *s == '-';
    if (s < end && (*s == '-' || *s == '+')) {
        ++s;
    }
    std::uint64_t mantissa = 0;
    std::size_t whole = 0;
    std::size_t fraction = 0;
    s = detail::digits(s, end, mantissa, whole);
    if (s < end && *s == '.') {
        s = detail::digits(s + 1, end, mantissa, fraction);
    }
    // Up to 19 digits fit the mantissa; more (or none) take the slow path.
    if (whole + fraction == 0 || whole + fraction > 19) {
        return detail::slowFloat(p, end, out);
    }
    int exponent = -static_cast<int>(fraction);
    if (s < end && (*s == 'e' || *s == 'E')) {
        const char* e = s + 1;
        const bool negativeExponent = e < end && *e == '-';
        if (e < end && (*e == '-' || *e == '+')) {
            ++e;
        }
        if (e < end && isDigit(*e)) {
            int value = 0;
            while (e < end && isDigit(*e)) {
                value = value < 100000 ? value * 10 + (*e - '0') : value;
                ++e;
            }
            exponent += negativeExponent ? -value : value;
            s = e;
        }
    }
    if (mantissa >= (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) {
        return detail::slowFloat(p, end, out);
    }
    // An exact mantissa times a power of ten in double, within two units of the double's last
    // place of the exact value: rounded to float as the exact value would be, unless it lies within
    // a few units of a float's midpoint (or outside the floats' normal range).
    double value = static_cast<double>(mantissa);
    value *= exponent < 0 ? detail::kInversePowers[-exponent] : detail::kPowers[exponent];
    const auto low = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(value) & 0x1FFFFFFFu);
    const bool nearMidpoint = low - (0x10000000u - 4u) <= 8u;
    if (nearMidpoint ||
        (value != 0.0 && (value < std::numeric_limits<float>::min() || value > std::numeric_limits<float>::max()))) {
        return detail::slowFloat(p, end, out);
    }
    out = static_cast<float>(negative ? -value : value);
    return s;
}

// Reads a decimal integer at p with an optional sign; returns its end, or nullptr when p holds
// none. Values beyond ±10^18 are clamped there (they are out of every range checked).
inline const char* parseInteger(const char* p, const char* end, std::int64_t& out) noexcept {
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) {
        ++p;
    }
    if (p >= end || !isDigit(*p)) {
        return nullptr;
    }
    constexpr std::int64_t kLimit = 1'000'000'000'000'000'000;
    std::int64_t value = 0;
    if (end - p >= 8 && detail::eightDigits(p)) {
        value = detail::eightDigitsValue(p);
        p += 8;
    }
    while (p < end && isDigit(*p)) {
        value = value < kLimit / 10 ? value * 10 + (*p - '0') : kLimit;
        ++p;
    }
    out = negative ? -value : value;
    return p;
}

} // namespace core::text
