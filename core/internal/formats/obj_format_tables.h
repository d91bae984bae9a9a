// Compile-time tables of the coordinate formatter: decade limits per binade, scaled powers of ten.
#pragma once

#include <array>
#include <cstdint>

namespace core::obj_format_tables {

__extension__ typedef unsigned __int128 U128;

// Every finite non-zero float is m * 2^q with m in [2^23, 2^24) once subnormals are normalised,
// and q in [kMinQ, kMaxQ]; its decimal exponent e lies in [kMinE, kMaxE].
inline constexpr int kMinQ = -149 - 23;
inline constexpr int kMaxQ = 127 - 23;
inline constexpr int kBinadeCount = kMaxQ - kMinQ + 1;
inline constexpr int kMinE = -45;
inline constexpr int kMaxE = 38;
// The ten digits are round(|v| * 10^k) with k = 9 - e.
inline constexpr int kMinK = 9 - kMaxE;
inline constexpr int kMaxK = 9 - kMinE;
// Up to this k, m * 5^k fits in 64 bits.
inline constexpr int kMaxFastK = 17;

// Unsigned 256-bit integer, just enough arithmetic to build the tables exactly.
struct Big {
    std::array<std::uint32_t, 8> limb{}; // least significant first

    static constexpr Big of(std::uint64_t v) {
        Big b;
        b.limb[0] = static_cast<std::uint32_t>(v);
        b.limb[1] = static_cast<std::uint32_t>(v >> 32);
        return b;
    }
    constexpr void mulSmall(std::uint32_t f) {
        std::uint64_t carry = 0;
        for (auto& l : limb) {
            const std::uint64_t t = std::uint64_t{l} * f + carry;
            l = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
    }
    constexpr std::uint32_t divSmall(std::uint32_t d) {
        std::uint64_t rem = 0;
        for (int i = 7; i >= 0; --i) {
            const std::uint64_t t = (rem << 32) | limb[static_cast<std::size_t>(i)];
            limb[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(t / d);
            rem = t % d;
        }
        return static_cast<std::uint32_t>(rem);
    }
    constexpr void shiftLeft(int n) {
        const int words = n / 32;
        const int bits = n % 32;
        for (int i = 7; i >= 0; --i) {
            const int from = i - words;
            const std::uint64_t hi = from >= 0 ? limb[static_cast<std::size_t>(from)] : 0;
            const std::uint64_t lo = from >= 1 ? limb[static_cast<std::size_t>(from - 1)] : 0;
            limb[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(((hi << 32 | lo) << bits) >> 32);
        }
    }
    constexpr void shiftRight(int n) {
        const int words = n / 32;
        const int bits = n % 32;
        for (int i = 0; i < 8; ++i) {
            const int from = i + words;
            const std::uint64_t lo = from <= 7 ? limb[static_cast<std::size_t>(from)] : 0;
            const std::uint64_t hi = from + 1 <= 7 ? limb[static_cast<std::size_t>(from + 1)] : 0;
            limb[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>((hi << 32 | lo) >> bits);
        }
    }
    constexpr void decrement() { // requires a non-zero value
        for (auto& l : limb) {
            if (l-- != 0) {
                return;
            }
        }
    }
    constexpr bool fitsIn64() const {
        for (std::size_t i = 2; i < limb.size(); ++i) {
            if (limb[i] != 0) {
                return false;
            }
        }
        return true;
    }
    constexpr std::uint64_t low64() const { return (std::uint64_t{limb[1]} << 32) | limb[0]; }
};

// Smallest integer m with m * 2^q >= 10^p, capped at 2^24 (no 24-bit significand reaches it).
constexpr std::uint32_t thresholdSignificand(int p, int q) {
    // m >= num / den with num = 10^max(p,0) * 2^max(-q,0), den = 10^max(-p,0) * 2^max(q,0);
    // the smallest such m is floor((num - 1) / den) + 1.
    Big num = Big::of(1);
    for (int i = 0; i < p; ++i) {
        num.mulSmall(10);
    }
    num.shiftLeft(q < 0 ? -q : 0);
    num.decrement();
    num.shiftRight(q > 0 ? q : 0);
    for (int i = 0; i < -p; ++i) {
        num.divSmall(10);
    }
    const std::uint64_t cap = std::uint64_t{1} << 24;
    if (!num.fitsIn64() || num.low64() >= cap) {
        return static_cast<std::uint32_t>(cap);
    }
    return static_cast<std::uint32_t>(num.low64() + 1);
}

// The decimal exponent of the binade [2^b, 2^(b+1)) starts at eLow and steps to eLow + 1 at
// significand mStep (2^24 when the binade holds no power of ten).
struct Binade {
    std::uint32_t mStep;
    std::int32_t eLow;
};

constexpr std::array<Binade, kBinadeCount> makeBinades() {
    std::array<Binade, kBinadeCount> table{};
    constexpr std::uint32_t kFirst = std::uint32_t{1} << 23;
    for (int q = kMinQ; q <= kMaxQ; ++q) {
        const int b = q + 23;
        // An estimate of floor(b * log10(2)), then corrected exactly: 2^b >= 10^p holds exactly
        // when the smallest significand of the binade reaches the threshold of p.
        int e = (b * 30103 - (b < 0 ? 99999 : 0)) / 100000;
        while (thresholdSignificand(e, q) > kFirst) {
            --e;
        }
        while (thresholdSignificand(e + 1, q) <= kFirst) {
            ++e;
        }
        table[static_cast<std::size_t>(q - kMinQ)] = Binade{thresholdSignificand(e + 1, q), e};
    }
    return table;
}

// |v| * 10^k, for v = m * 2^q, is taken as m * factor / 2^(shift - q). For k >= 0 the factor is
// 5^k itself (exact); for k < 0 it is 2^r / 5^-k rounded up to 128 bits, too close to bias the
// rounding: the quotient then has the denominator 5^-k and stays at least 1 / (2 * 5^29) away
// from every half-integer, far more than the 2^-93 that the rounded factor adds.
struct Scale {
    U128 factor;
    std::int32_t shift;
};

constexpr int bitLength(U128 v) {
    int n = 0;
    while (v != 0) {
        v >>= 1;
        ++n;
    }
    return n;
}

constexpr std::array<Scale, kMaxK - kMinK + 1> makeScales() {
    std::array<Scale, kMaxK - kMinK + 1> table{};
    for (int k = kMinK; k <= kMaxK; ++k) {
        U128 pow5 = 1;
        for (int i = 0; i < (k < 0 ? -k : k); ++i) {
            pow5 *= 5;
        }
        Scale s{};
        if (k >= 0) {
            s = Scale{pow5, -k};
        } else {
            // 2^r / 5^j with r chosen so that the quotient has exactly 128 bits; long division.
            const int j = -k;
            const int r = 127 + bitLength(pow5);
            U128 quotient = 0;
            U128 rem = 0;
            for (int bit = r; bit >= 0; --bit) {
                rem = (rem << 1) | (bit == r ? 1u : 0u);
                quotient <<= 1;
                if (rem >= pow5) {
                    rem -= pow5;
                    quotient |= 1;
                }
            }
            if (rem != 0) {
                ++quotient;
            }
            s = Scale{quotient, r + j};
        }
        table[static_cast<std::size_t>(k - kMinK)] = s;
    }
    return table;
}

constexpr std::array<std::uint64_t, kMaxFastK + 1> makeFastPowers() {
    std::array<std::uint64_t, kMaxFastK + 1> table{};
    std::uint64_t p = 1;
    for (auto& t : table) {
        t = p;
        p *= 5;
    }
    return table;
}

// "00" "01" ... "99".
constexpr std::array<char, 200> makePairs() {
    std::array<char, 200> table{};
    for (int i = 0; i < 100; ++i) {
        table[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        table[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return table;
}

// "E-45" ... "E+38", the last four characters of a field.
constexpr std::array<char, 4 * (kMaxE - kMinE + 1)> makeExponents() {
    std::array<char, 4 * (kMaxE - kMinE + 1)> table{};
    for (int e = kMinE; e <= kMaxE; ++e) {
        const auto at = static_cast<std::size_t>(4 * (e - kMinE));
        const int a = e < 0 ? -e : e;
        table[at] = 'E';
        table[at + 1] = e < 0 ? '-' : '+';
        table[at + 2] = static_cast<char>('0' + a / 10);
        table[at + 3] = static_cast<char>('0' + a % 10);
    }
    return table;
}

inline constexpr std::array<Binade, kBinadeCount> kBinades = makeBinades();
inline constexpr std::array<Scale, kMaxK - kMinK + 1> kScales = makeScales();
inline constexpr std::array<std::uint64_t, kMaxFastK + 1> kFastPowers = makeFastPowers();
inline constexpr std::array<char, 200> kPairs = makePairs();
inline constexpr std::array<char, 4 * (kMaxE - kMinE + 1)> kExponents = makeExponents();

// Spot checks of the decade table: [1, 2) is all e = 0; [8, 16) steps to 1 at 10 = 10485760 * 2^-20;
// the largest float and the smallest subnormal sit in the decades of 1e38 and 1e-45.
static_assert(kBinades[static_cast<std::size_t>(-23 - kMinQ)].eLow == 0);
static_assert(kBinades[static_cast<std::size_t>(-23 - kMinQ)].mStep == (1u << 24));
static_assert(kBinades[static_cast<std::size_t>(-20 - kMinQ)].eLow == 0);
static_assert(kBinades[static_cast<std::size_t>(-20 - kMinQ)].mStep == 10485760u);
static_assert(kBinades[static_cast<std::size_t>(kMaxQ - kMinQ)].eLow == 38);
static_assert(kBinades[0].eLow == -45 && kBinades[0].mStep == (1u << 24));

} // namespace core::obj_format_tables
