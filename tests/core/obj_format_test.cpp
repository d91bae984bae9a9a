// Number fields of OBJ lines: coordinate fields, vertex lines, index fields and face lines.
#include "core/internal/formats/obj_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kUntouched = '#';

float fromBits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

std::string field(float v) {
    std::array<char, 20> out;
    out.fill(kUntouched);
    core::formatCoordinate(v, out.data());
    EXPECT_EQ(out[16], kUntouched) << "wrote past the 16 characters";
    return std::string(out.data(), 16);
}

// The field by the C library: the float widened to double and printed with "%.9E", a space in
// front of non-negative values. Empty when the library's text has an unexpected length.
std::string printfField(float v) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%.9E", static_cast<double>(v));
    const std::string s(text, static_cast<std::size_t>(length));
    if (s[0] == '-') {
        return length == 16 ? s : std::string();
    }
    return length == 15 ? " " + s : std::string();
}

// Every test of the formatter; the comparisons against printf use check().
class ObjFormat : public ::testing::Test {
protected:
    void SetUp() override {
        // The reference relies on the C locale's decimal point.
        ASSERT_STREQ(std::localeconv()->decimal_point, ".");
    }

    // Compares one float; reports only the first few differences of a sweep.
    void check(std::uint32_t bits) {
        const float v = fromBits(bits);
        if (!std::isfinite(v)) {
            return;
        }
        const std::string expected = printfField(v);
        const std::string actual = field(v);
        ++m_checked;
        if (actual != expected && ++m_failures <= 5) {
            ADD_FAILURE() << "bits 0x" << std::hex << bits << ": \"" << actual << "\", printf \"" << expected << "\"";
        }
    }

    long m_checked = 0;
    long m_failures = 0;
};

// Vertex lines of nodes given by exact bit patterns, against texts worked out by hand (two of
// them exact ties: 1000000.0625 keeps the even digit 2, 1000000.1875 turns 7 into 8).
TEST_F(ObjFormat, VertexLinesOfHandWorkedNodes) {
    struct Case {
        std::uint32_t x, y, z;
        std::string_view line; // without CR LF
    };
    static constexpr std::array<Case, 4> kCases{{
        {0x00000000u, 0x41200000u, 0x42C80000u, "v  0.000000000E+00  1.000000000E+01  1.000000000E+02"},
        // -1.5; the float nearest 0.1; the float nearest 12345.678
        {0xBFC00000u, 0x3DCCCCCDu, 0x4640E6B6u, "v -1.500000000E+00  1.000000015E-01  1.234567773E+04"},
        // negative zero; 1000000.0625; 1000000.1875 (two exact ties)
        {0x80000000u, 0x49742401u, 0x49742403u, "v -0.000000000E+00  1.000000062E+06  1.000000188E+06"},
        // smallest subnormal; largest finite; the float nearest -2/3
        {0x00000001u, 0x7F7FFFFFu, 0xBF2AAAABu, "v  1.401298464E-45  3.402823466E+38 -6.666666865E-01"},
    }};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.line));
        std::array<char, 64> out;
        out.fill(kUntouched);
        char* end = core::formatVertexLine(fromBits(c.x), fromBits(c.y), fromBits(c.z), out.data());
        ASSERT_EQ(end - out.data(), 54);
        EXPECT_EQ(std::string(out.data(), 54), std::string(c.line) + "\r\n");
        EXPECT_EQ(out[54], kUntouched);
    }
}

// Single fields; expected texts from Python's correctly rounded '%.9E'.
TEST_F(ObjFormat, CoordinateFieldsOfKnownValues) {
    struct Case {
        std::uint32_t bits;
        std::string_view text;
    };
    static constexpr std::array<Case, 39> kCases{{
        {0x00000000u, " 0.000000000E+00"},
        {0x80000000u, "-0.000000000E+00"},
        {0x3F800000u, " 1.000000000E+00"},
        {0x3F800001u, " 1.000000119E+00"},
        // exact ties: even last digit kept, odd one rounded up
        {0x49742401u, " 1.000000062E+06"},
        {0x49742403u, " 1.000000188E+06"},
        {0x47C35004u, " 1.000000312E+05"},
        {0x47C3500Cu, " 1.000000938E+05"},
        {0x3F802000u, " 1.000976562E+00"},
        {0x3F806000u, " 1.002929688E+00"},
        {0xBF806000u, "-1.002929688E+00"},
        {0x38000000u, " 3.051757812E-05"},
        {0x38C00000u, " 9.155273438E-05"},
        // neighbours of powers of ten: the float below and the float at or above
        {0x00000007u, " 9.809089250E-45"},
        {0x00000008u, " 1.121038771E-44"},
        {0x000116C2u, " 9.999946101E-41"},
        {0x000116C3u, " 1.000008623E-40"},
        {0x006CE3EEu, " 9.999999350E-39"},
        {0x006CE3EFu, " 1.000000075E-38"},
        {0x3089705Fu, " 9.999999717E-10"},
        {0x30897060u, " 1.000000083E-09"},
        {0x322BCC77u, " 9.999999939E-09"},
        {0x322BCC78u, " 1.000000083E-08"},
        {0x3F7FFFFFu, " 9.999999404E-01"},
        {0x4E6E6B27u, " 9.999999360E+08"},
        {0x4E6E6B28u, " 1.000000000E+09"},
        {0x501502F8u, " 9.999998976E+09"},
        {0x501502F9u, " 1.000000000E+10"},
        {0x51BA43B7u, " 9.999999795E+10"},
        {0x51BA43B8u, " 1.000000061E+11"},
        {0x7E967699u, " 9.999999680E+37"},
        {0x7E96769Au, " 1.000000069E+38"},
        // subnormals, the smallest normal, the extremes
        {0x00000002u, " 2.802596929E-45"},
        {0x00012345u, " 1.044878200E-40"},
        {0x007FFFFFu, " 1.175494211E-38"},
        {0x00800000u, " 1.175494351E-38"},
        {0x80000001u, "-1.401298464E-45"},
        {0x7F7FFFFFu, " 3.402823466E+38"},
        {0xFF7FFFFFu, "-3.402823466E+38"},
    }};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(field(fromBits(c.bits)), c.text);
    }
}

TEST_F(ObjFormat, MatchesPrintfOnRandomBitPatterns) {
    std::mt19937 random(20240601u);
    for (int i = 0; i < 2'000'000 && m_failures < 5; ++i) {
        check(static_cast<std::uint32_t>(random()));
    }
    EXPECT_GT(m_checked, 1'900'000);
}

// Around every power of ten from 1e-45 to 1e38, both signs: where the decade, and with it the
// exponent, changes.
TEST_F(ObjFormat, MatchesPrintfNearPowersOfTen) {
    for (int e = -45; e <= 38; ++e) {
        const std::string decimal = "1e" + std::to_string(e);
        const float nearest = std::strtof(decimal.c_str(), nullptr);
        const auto bits = std::bit_cast<std::uint32_t>(nearest);
        for (std::uint32_t d = 0; d <= 512; ++d) {
            const std::uint32_t b = bits + d - 256;
            if (b <= 0x7F7FFFFFu) {
                check(b);
                check(b | 0x80000000u);
            }
        }
    }
    EXPECT_GT(m_checked, 84 * 2 * 400);
}

// All face lines of an image in the order of the run, each row made in runs of cells of the
// lengths given in turn.
std::string allFaces(std::int32_t w, std::int32_t h, const std::vector<std::int32_t>& runs = {1}) {
    std::string text;
    std::vector<char> buffer;
    std::size_t next = 0;
    for (std::int32_t r = 1; r < h; ++r) {
        for (std::int32_t c = 1; c < w;) {
            const std::int32_t end = std::min(w, c + runs[next++ % runs.size()]);
            buffer.assign(static_cast<std::size_t>(end - c) * core::kMaxCellFacesLength + core::kFaceCellsSlack,
                          kUntouched);
            char* stop = core::formatFaceCells(r, c, end, w, buffer.data());
            text.append(buffer.data(), stop);
            c = end;
        }
    }
    return text;
}

TEST_F(ObjFormat, FaceLinesOfSmallImages) {
    // 3 x 2: (1,4,5) (1,5,2) (2,5,6) (2,6,3); 2 x 3: (1,3,4) (1,4,2) (3,5,6) (3,6,4).
    EXPECT_EQ(allFaces(3, 2), "f 1 4 5\r\nf 1 5 2\r\nf 2 5 6\r\nf 2 6 3\r\n");
    EXPECT_EQ(allFaces(2, 3), "f 1 3 4\r\nf 1 4 2\r\nf 3 5 6\r\nf 3 6 4\r\n");
    EXPECT_EQ(allFaces(2, 2), "f 1 3 4\r\nf 1 4 2\r\n");
}

TEST_F(ObjFormat, FaceLinesWithLargeIndicesAndDigitCarries) {
    struct Case {
        std::int32_t r, c, w;
        std::string_view text;
    };
    static constexpr std::array<Case, 5> kCases{{
        // C = B + 1 and D = A + 1 carry out of a last digit 9, with or without a new digit.
        {1, 9, 20, "f 9 29 30\r\nf 9 30 10\r\n"},
        {1, 99, 100, "f 99 199 200\r\nf 99 200 100\r\n"},
        {99, 9, 10, "f 989 999 1000\r\nf 989 1000 990\r\n"},
        {32768, 1, 65536, "f 2147418113 2147483649 2147483650\r\nf 2147418113 2147483650 2147418114\r\n"},
        // the largest indices: C = 2^32 - 1, every field ten digits
        {65535, 65534, 65536, "f 4294901758 4294967294 4294967295\r\nf 4294901758 4294967295 4294901759\r\n"},
    }};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text));
        std::array<char, core::kMaxCellFacesLength + core::kFaceCellsSlack> out;
        out.fill(kUntouched);
        char* end = core::formatFaceCells(c.r, c.c, c.c + 1, c.w, out.data());
        EXPECT_EQ(std::string(out.data(), end), c.text);
    }
}

// Every cell of an image whose indices cross 9, 99, 999 and 9999, against lines put together
// from std::to_string.
TEST_F(ObjFormat, FaceLinesMatchToStringOverAWholeImage) {
    constexpr std::int32_t kWidth = 1001;
    constexpr std::int32_t kHeight = 12;
    std::string expected;
    const auto line = [&expected](std::int64_t i, std::int64_t j, std::int64_t k) {
        expected += "f " + std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(k) + "\r\n";
    };
    for (std::int64_t r = 1; r < kHeight; ++r) {
        for (std::int64_t c = 1; c < kWidth; ++c) {
            const std::int64_t topLeft = (r - 1) * kWidth + c;
            const std::int64_t bottomLeft = r * kWidth + c;
            line(topLeft, bottomLeft, bottomLeft + 1);
            line(topLeft, bottomLeft + 1, topLeft + 1);
        }
    }
    // one cell at a time, whole rows, and runs that start and stop at every phase of a carry
    EXPECT_EQ(allFaces(kWidth, kHeight), expected);
    EXPECT_EQ(allFaces(kWidth, kHeight, {kWidth}), expected);
    EXPECT_EQ(allFaces(kWidth, kHeight, {56, 7, 3, 11, 2, 97}), expected);
}

TEST_F(ObjFormat, FaceRunsAcrossTenDigitIndicesStayWithinTheirRoom) {
    // Cells whose indices cross 999999999 -> 1000000000 and end at C = 2^32 - 1.
    for (const auto [r, cBegin, cEnd, w] : {std::array<std::int32_t, 4>{15259, 51650, 51750, 65536},
                                            std::array<std::int32_t, 4>{65535, 65500, 65535, 65536}}) {
        std::string expected;
        for (std::int64_t c = cBegin; c < cEnd; ++c) {
            const std::int64_t a = (std::int64_t{r} - 1) * w + c;
            const std::int64_t b = std::int64_t{r} * w + c;
            expected += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(b + 1) + "\r\n";
            expected += "f " + std::to_string(a) + " " + std::to_string(b + 1) + " " + std::to_string(a + 1) + "\r\n";
        }
        const std::size_t room = static_cast<std::size_t>(cEnd - cBegin) * core::kMaxCellFacesLength +
                                 core::kFaceCellsSlack;
        std::vector<char> out(room + 1, kUntouched);
        char* end = core::formatFaceCells(r, cBegin, cEnd, w, out.data());
        EXPECT_EQ(std::string(out.data(), end), expected);
        EXPECT_EQ(out[room], kUntouched) << "wrote past the room asked for";
    }
}

} // namespace
