// Number fields of OBJ lines: exact ten-digit coordinates and decimal indices, without printf.
#include "core/internal/formats/obj_format.h"

#include "core/internal/formats/obj_format_tables.h"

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

// The decimal text of a number that only grows by one at a time: a step changes the last digit,
// or a few for a carry, instead of converting the whole number again. Vertex numbers have at
// most eleven digits here, well within the sixteen bytes of text.
static_assert(std::endian::native == std::endian::little, "a counter's digits are bytes of its words, first lowest");

class DecimalCounter {
public:
    explicit DecimalCounter(std::uint64_t n) noexcept {
        char digits[20];
        char* p = digits + sizeof digits;
        do {
            *--p = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        char text[16] = {};
        std::memcpy(text, p, static_cast<std::size_t>(digits + sizeof digits - p));
        load(text, static_cast<std::size_t>(digits + sizeof digits - p));
    }

    // The text is kept as two words: a step is an addition to one of them, and put stores them
    // as they are (a byte stored and the 16 bytes read back at once would wait for each other).
    void step() noexcept {
        // Values, not references: the words stay in registers from one cell to the next.
        const std::uint64_t word = m_lastInHigh ? m_high : m_low;
        if (((word >> m_lastShift) & 0xFF) != '9') {
            const std::uint64_t one = std::uint64_t{1} << m_lastShift;
            m_low += m_lastInHigh ? 0 : one;
            m_high += m_lastInHigh ? one : 0;
            return;
        }
        const std::uint64_t low = m_low;
        const std::uint64_t high = m_high;
        char text[16];
        std::memcpy(text, &low, 8);
        std::memcpy(text + 8, &high, 8);
        std::size_t length = m_length;
        std::size_t i = length;
        while (i > 0 && text[i - 1] == '9') {
            text[--i] = '0';
        }
        if (i > 0) {
            ++text[i - 1];
        } else { // 9...9 becomes 10...0
            text[0] = '1';
            text[length++] = '0';
        }
        load(text, length);
    }

    // Writes the text with one 16-byte move (bytes after it are scratch) and returns its end.
    char* put(char* out) const noexcept {
        const std::uint64_t low = m_low;
        const std::uint64_t high = m_high;
        std::memcpy(out, &low, 8);
        std::memcpy(out + 8, &high, 8);
        return out + m_length;
    }

private:
    void load(const char (&text)[16], std::size_t length) noexcept {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::memcpy(&low, text, 8);
        std::memcpy(&high, text + 8, 8);
        m_low = low;
        m_high = high;
        m_length = length;
        m_lastInHigh = length > 8;
        m_lastShift = static_cast<unsigned>(8 * ((length - 1) % 8));
    }

    std::uint64_t m_low = 0;  // text bytes 0 to 7, the first in the lowest byte
    std::uint64_t m_high = 0; // bytes 8 to 15
    std::size_t m_length = 0;
    unsigned m_lastShift = 0; // of the last digit's byte in its word
    bool m_lastInHigh = false;
};

} // namespace

void formatCoordinate(float v, char* out) noexcept {
    writeCoordinate(v, out);
}

char* formatVertexLine(float x, float y, float z, char* out) noexcept {
    putVertexLineFrame(out);
    writeCoordinate(x, out + kVertexX);
    writeCoordinate(y, out + kVertexY);
    writeCoordinate(z, out + kVertexZ);
    return out + kVertexLineLength;
}

char* formatFaceCells(std::int32_t r, std::int32_t cBegin, std::int32_t cEnd, std::int32_t w, char* out) noexcept {
    if (cBegin >= cEnd) {
        return out;
    }
    // A, B, D = A + 1 and C = B + 1 as text, each stepped from cell to cell.
    const std::uint64_t a = (std::uint64_t(r) - 1) * std::uint64_t(w) + std::uint64_t(cBegin);
    DecimalCounter topLeft(a);
    DecimalCounter topRight(a + 1);
    DecimalCounter bottomLeft(a + std::uint64_t(w));
    DecimalCounter bottomRight(a + std::uint64_t(w) + 1);
    char* p = out;
    for (std::int32_t c = cBegin;;) {
        std::memcpy(p, "f ", 2);
        p = topLeft.put(p + 2);
        *p = ' ';
        p = bottomLeft.put(p + 1);
        *p = ' ';
        p = bottomRight.put(p + 1);
        std::memcpy(p, "\r\nf ", 4);
        p = topLeft.put(p + 4);
        *p = ' ';
        p = bottomRight.put(p + 1);
        *p = ' ';
        p = topRight.put(p + 1);
        std::memcpy(p, "\r\n", 2);
        p += 2;
        if (++c == cEnd) {
            return p;
        }
        topLeft.step();
        bottomLeft.step();
        topRight.step();
        bottomRight.step();
    }
}

} // namespace core
