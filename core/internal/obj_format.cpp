// Number fields of OBJ lines: exact ten-digit coordinates and decimal indices, without printf.
#include "core/internal/obj_format.h"

#include "core/internal/obj_format_tables.h"

#include <bit>
#include <cstring>

namespace core {
namespace {

using namespace obj_format_tables;

inline void putPair(char* out, std::uint32_t pair) noexcept {
    std::memcpy(out, &kPairs[2 * pair], 2);
}

// The field of a ten-digit n in [1e9, 1e10) with decimal exponent e.
inline void writeDigits(bool negative, std::uint64_t n, int e, char* out) noexcept {
    const auto head = static_cast<std::uint32_t>(n / 100000000u); // the first two digits
    const auto tail = static_cast<std::uint32_t>(n - std::uint64_t{head} * 100000000u);
    const std::uint32_t upper = tail / 10000;
    const std::uint32_t lower = tail % 10000;
    out[0] = negative ? '-' : ' ';
    out[1] = kPairs[2 * head];
    out[2] = '.';
    out[3] = kPairs[2 * head + 1];
    putPair(out + 4, upper / 100);
    putPair(out + 6, upper % 100);
    putPair(out + 8, lower / 100);
    putPair(out + 10, lower % 100);
    std::memcpy(out + 12, &kExponents[static_cast<std::size_t>(4 * (e - kMinE))], 4);
}

// round(m * factor / 2^s), ties to even, for the wide factors: m * factor has up to 152 bits.
inline std::uint64_t roundWide(std::uint32_t m, const Scale& scale, int s) noexcept {
    const U128 low = U128{m} * static_cast<std::uint64_t>(scale.factor);
    const U128 high = U128{m} * static_cast<std::uint64_t>(scale.factor >> 64);
    // product = upper * 2^64 + bottom
    const auto bottom = static_cast<std::uint64_t>(low);
    const U128 upper = (low >> 64) + high;
    std::uint64_t n = 0;
    bool half = false;
    bool below = false; // any bit under the half bit
    if (s >= 64) {
        const int su = s - 64;
        n = static_cast<std::uint64_t>(upper >> su);
        if (su == 0) {
            half = (bottom >> 63) != 0;
            below = (bottom << 1) != 0;
        } else {
            half = ((upper >> (su - 1)) & 1) != 0;
            below = (upper & ((U128{1} << (su - 1)) - 1)) != 0 || bottom != 0;
        }
    } else { // s is at least 27 for every float
        n = static_cast<std::uint64_t>(upper << (64 - s)) | (bottom >> s);
        half = ((bottom >> (s - 1)) & 1) != 0;
        below = (bottom & ((std::uint64_t{1} << (s - 1)) - 1)) != 0;
    }
    return n + ((half && (below || (n & 1) != 0)) ? 1 : 0);
}

inline void writeCoordinate(float v, char* out) noexcept {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    const bool negative = (bits >> 31) != 0;
    const std::uint32_t biased = (bits >> 23) & 0xFFu;
    std::uint32_t m = bits & 0x7FFFFFu;
    int q = 0;
    if (biased != 0) {
        m |= 0x800000u;
        q = static_cast<int>(biased) - 150;
    } else {
        if (m == 0) {
            std::memcpy(out, negative ? "-0.000000000E+00" : " 0.000000000E+00", kCoordinateFieldLength);
            return;
        }
        // Subnormal: shift the significand up to 24 bits, keeping the value.
        const int shift = std::countl_zero(m) - 8;
        m <<= shift;
        q = -149 - shift;
    }
    // |v| = m * 2^q, m in [2^23, 2^24).
    const Binade& binade = kBinades[static_cast<std::size_t>(q - kMinQ)];
    const int e = binade.eLow + (m >= binade.mStep ? 1 : 0);
    const int k = 9 - e;
    std::uint64_t n = 0;
    if (static_cast<unsigned>(k) <= static_cast<unsigned>(kMaxFastK)) {
        // Magnitudes 1e-8 .. 1e10: |v| * 10^k = m * 5^k * 2^(q+k), exact in 64 bits.
        const std::uint64_t product = std::uint64_t{m} * kFastPowers[static_cast<std::size_t>(k)];
        const int t = q + k;
        if (t >= 0) {
            n = product << t;
        } else {
            const int s = -t; // 1 .. 34, since n >= 2^29
            n = product >> s;
            const std::uint64_t half = std::uint64_t{1} << (s - 1);
            const std::uint64_t rest = product & ((half << 1) - 1);
            // Up when above half, or at half with n odd.
            n += (rest + (n & 1)) > half ? 1 : 0;
        }
    } else {
        const Scale& scale = kScales[static_cast<std::size_t>(k - kMinK)];
        n = roundWide(m, scale, scale.shift - q);
    }
    writeDigits(negative, n, e, out);
}

inline int digitCount(std::uint32_t n) noexcept {
    static constexpr std::uint32_t kPowers[] = {1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u,
                                                10000000u, 100000000u, 1000000000u};
    // (bit width * 1233) >> 12 is floor(log10) of 2^width, at most one above that of n.
    // n | 1 gives 0 its one digit and compares like n against the even powers of ten.
    const std::uint32_t odd = n | 1u;
    const int guess = (std::bit_width(odd) * 1233) >> 12;
    return guess + 1 - (odd < kPowers[guess] ? 1 : 0);
}

inline char* writeIndex(std::uint32_t n, char* out) noexcept {
    char* const end = out + digitCount(n);
    char* p = end;
    while (n >= 100) {
        p -= 2;
        putPair(p, n % 100);
        n /= 100;
    }
    if (n >= 10) {
        putPair(p - 2, n);
    } else {
        p[-1] = static_cast<char>('0' + n);
    }
    return end;
}

// Copies length (1..10) bytes with a few overlapping word moves instead of a byte loop.
inline void copyShort(char* to, const char* from, std::size_t length) noexcept {
    if (length >= 8) {
        std::uint64_t first, last;
        std::memcpy(&first, from, 8);
        std::memcpy(&last, from + length - 8, 8);
        std::memcpy(to, &first, 8);
        std::memcpy(to + length - 8, &last, 8);
    } else if (length >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, from, 4);
        std::memcpy(&last, from + length - 4, 4);
        std::memcpy(to, &first, 4);
        std::memcpy(to + length - 4, &last, 4);
    } else if (length >= 2) {
        std::uint16_t first, last;
        std::memcpy(&first, from, 2);
        std::memcpy(&last, from + length - 2, 2);
        std::memcpy(to, &first, 2);
        std::memcpy(to + length - 2, &last, 2);
    } else {
        to[0] = from[0];
    }
}

} // namespace

void formatCoordinate(float v, char* out) noexcept {
    writeCoordinate(v, out);
}

char* formatIndex(std::uint32_t n, char* out) noexcept {
    return writeIndex(n, out);
}

char* formatVertexLine(float x, float y, float z, char* out) noexcept {
    out[0] = 'v';
    out[1] = ' ';
    writeCoordinate(x, out + 2);
    out[18] = ' ';
    writeCoordinate(y, out + 19);
    out[35] = ' ';
    writeCoordinate(z, out + 36);
    out[52] = '\r';
    out[53] = '\n';
    return out + kVertexLineLength;
}

char* formatCellFaces(std::int32_t r, std::int32_t c, std::int32_t w, char* out) noexcept {
    const auto a = static_cast<std::uint32_t>((std::int64_t{r} - 1) * w + c);
    const auto b = static_cast<std::uint32_t>(std::int64_t{r} * w + c);
    // "f A B C" and "f A C D" with C = B + 1 and D = A + 1: A and B are converted; C and D are
    // copies of B and A with the last digit stepped, unless that digit is a 9.
    out[0] = 'f';
    out[1] = ' ';
    char* const aText = out + 2;
    char* p = writeIndex(a, aText);
    const auto aLength = static_cast<std::size_t>(p - aText);
    *p++ = ' ';
    char* const bText = p;
    p = writeIndex(b, p);
    const auto bLength = static_cast<std::size_t>(p - bText);
    *p++ = ' ';
    char* const cText = p;
    std::size_t cLength = bLength;
    if (bText[bLength - 1] != '9') {
        copyShort(p, bText, bLength);
        p[bLength - 1] = static_cast<char>(p[bLength - 1] + 1);
        p += bLength;
    } else {
        p = writeIndex(b + 1, p);
        cLength = static_cast<std::size_t>(p - cText);
    }
    p[0] = '\r';
    p[1] = '\n';
    p[2] = 'f';
    p[3] = ' ';
    p += 4;
    copyShort(p, aText, aLength);
    p += aLength;
    *p++ = ' ';
    copyShort(p, cText, cLength);
    p += cLength;
    *p++ = ' ';
    if (aText[aLength - 1] != '9') {
        copyShort(p, aText, aLength);
        p[aLength - 1] = static_cast<char>(p[aLength - 1] + 1);
        p += aLength;
    } else {
        p = writeIndex(a + 1, p);
    }
    p[0] = '\r';
    p[1] = '\n';
    return p + 2;
}

} // namespace core
