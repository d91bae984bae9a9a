// Tests of HeightImage failures: every message, truncated files, sizes that must not overflow.
#include "core/internal/bmp/height_image.h"

#include "core/error.h"
#include "tests/core/bmp_test_util.h"
#include "tests/support/bmp_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using bmptest::errorOf;
using testsupport::bgr;
using testsupport::BmpBuilder;

// A 3 by 2 picture that must decode without error, since other tests damage it, cut it short or
// load it as the good case. A fault of its own would hide the fault a test adds.
std::vector<std::uint8_t> plain24() {
    return BmpBuilder(3, 2).pixels({bgr(1, 2, 3), 0, bgr(255, 0, 0), 7, 8, 9}).build();
}

// The name only labels a failing case in the test output; the message is compared in full, numbers
// and punctuation included.
struct ErrorCase {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string message;
};

std::vector<ErrorCase> errorCases() {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    std::vector<ErrorCase> cases;
    std::vector<std::uint8_t> notBm = plain24();
    // Changing only the second byte shows that a leading 'B' alone is not accepted as the
    // signature.
    notBm[1] = 'A';
    cases.push_back({"first bytes not BM", notBm, "Wrong image format"});
    cases.push_back({"text file", {'h', 'e', 'l', 'l', 'o'}, "Wrong image format"});
    cases.push_back({"one byte B", {'B'}, "Wrong image format"});
    std::vector<std::uint8_t> shortHeader = BmpBuilder(3, 2).headerSize(124).build();
    // Keeps the 14-byte file header and 100 of the 124 header bytes, so the size field promises 24
    // bytes more than the file has.
    shortHeader.resize(14 + 100);
    cases.push_back({"file ends inside a 124-byte header", shortHeader, "Wrong image format"});
    std::vector<std::uint8_t> noMasks = BmpBuilder(2, 1).bitCount(16).compression(3).masks(1, 2, 4).build();
    // After the 14-byte file header and the 40-byte info header come three masks of 4 bytes each.
    // Eight bytes keep the first two and drop the third.
    noMasks.resize(14 + 40 + 8);
    cases.push_back({"file ends inside the masks", noMasks, "Wrong image format"});

    // The largest value must be printed as unsigned: 0xFFFFFFFF gives 4294967295 in the message,
    // not -1.
    for (const std::uint32_t c : {5u, 6u, 13u, 0xFFFFFFFFu}) {
        cases.push_back({"compression " + std::to_string(c), BmpBuilder(2, 2).compression(c).build(),
                         "Bitmap with unknown compression (" + std::to_string(c) + ")"});
    }
    // Code 3 depends on the bit count: with 1 bit it is reported as Huffman, while the pairs
    // further down expect the name Bitfield for 4, 8 and 24 bits.
    cases.push_back({"1 bit Huffman", BmpBuilder(2, 2).bitCount(1).compression(3).build(),
                     "Bitmap with unsupported compression (Huffman)"});
    cases.push_back({"compression 4", BmpBuilder(2, 2).compression(4).build(),
                     "Bitmap with unsupported compression (JPEG)"});
    for (const std::uint16_t bits : std::initializer_list<std::uint16_t>{0, 2, 3, 15, 48, 64}) {
        cases.push_back({"bit count " + std::to_string(bits), BmpBuilder(2, 2).bitCount(bits).build(),
                         "Wrong bitmap bit count: " + std::to_string(bits)});
    }
    cases.push_back({"OS/2 bit count 7", BmpBuilder(2, 2).headerSize(12).bitCount(7).build(),
                     "Wrong bitmap bit count: 7"});
    // Each pair joins a known compression with a bit count that does not go with it: code 1 needs
    // 8 bits, code 2 needs 4 bits, and code 3 is refused here for 4, 8 and 24 bits. Codes 1 and 2
    // share the name RLE in the message.
    const struct {
        std::uint16_t bits;
        std::uint32_t compression;
        const char* name;
    } wrongPairs[] = {{4, 1, "RLE"},      {24, 1, "RLE"},     {8, 2, "RLE"},      {1, 2, "RLE"},
                      {4, 3, "Bitfield"}, {8, 3, "Bitfield"}, {24, 3, "Bitfield"}};
    for (const auto& p : wrongPairs) {
        cases.push_back({std::to_string(p.bits) + " bits with compression " + std::to_string(p.compression),
                         BmpBuilder(2, 2).bitCount(p.bits).compression(p.compression).build(),
                         "Bitmap with wrong combination of bit count (" + std::to_string(p.bits) +
                             ") and compression (" + p.name + ")"});
    }
    // The stream opens with the escape 0x00 0x02, followed by its two offset bytes and a proper
    // end code 0x00 0x01. The escape itself must be refused, although the rest of the stream is
    // complete.
    cases.push_back({"delta code",
                     BmpBuilder(4, 2).bitCount(8).compression(1).data({0x00, 0x02, 0x01, 0x00, 0x00, 0x01}).build(),
                     "RLE code #2 is not supported"});
    // The size 39 lies just under the 40-byte header, so a header that is almost long enough is
    // still refused. The 12-byte OS/2 header is the shorter size that other cases accept.
    for (const std::uint32_t size : {0u, 20u, 39u}) {
        cases.push_back({"header size " + std::to_string(size), BmpBuilder(2, 2).headerSize(size).build(),
                         "Bitmap with unsupported header size (" + std::to_string(size) + ")"});
    }
    cases.push_back({"negative width", BmpBuilder(-3, 2).build(), "Bitmap with negative width (-3)"});
    // A negative height means top-down rows, and its row count is the negated value. The smallest
    // 32-bit integer has no positive counterpart, so negating it would overflow; it has to be
    // refused first.
    cases.push_back({"smallest height", BmpBuilder(1, std::numeric_limits<std::int32_t>::min()).build(),
                     "Bitmap with invalid height (-2147483648)"});
    // Six values fill two rows of three pixels, so the third row has no data.
    cases.push_back({"rows missing", BmpBuilder(3, 3).pixels({1, 2, 3, 4, 5, 6}).build(), "Bitmap data is truncated"});
    // With offset 0 the pixels are looked for behind the palette. An 8-bit picture that states no
    // colour count has 256 entries, and this file ends long before the place where they would
    // stop.
    cases.push_back({"palette missing", BmpBuilder(1, 1).bitCount(8).dataOffset(0).pixels({0}).build(),
                     "Bitmap data is truncated"});
    cases.push_back({"data offset behind the end", BmpBuilder(1, 1).dataOffset(0x7FFFFFFF).build(),
                     "Bitmap data is truncated"});
    // The largest sizes: the row arithmetic must neither overflow nor allocate before the check.
    cases.push_back({"widest 32-bit row", BmpBuilder(1 << 20, 1).bitCount(32).build(), "Bitmap data is truncated"});
    // The limit is inclusive: 1048576 pixels a row pass the width check in the case above and fail
    // only for lack of data, while one more gives the width message.
    cases.push_back({"one pixel too wide", BmpBuilder((1 << 20) + 1, 2).build(),
                     "Image too wide: 1048577 pixels a row is more than 1048576"});
    // One row of 2147483647 pixels is exactly the vertex limit, so the pixel count passes and the
    // width limit has to catch it. The length of run-length data says nothing about the width, so
    // a short file cannot rule it out.
    cases.push_back({"forged run-length width", BmpBuilder(kMax, 1).bitCount(8).compression(1).data({0, 1}).build(),
                     "Image too wide: 2147483647 pixels a row is more than 1048576"});
    // The height limit is inclusive too, and it applies to the row count without its sign: 1048576
    // top-down rows pass it, then the data turns out too short.
    cases.push_back({"tallest top-down 1-bit picture", BmpBuilder(1, -(1 << 20)).bitCount(1).palette({0, 1}).build(),
                     "Bitmap data is truncated"});
    // A width of 0 makes the pixel count 0, so neither the vertex limit nor the data size bounds
    // the rows. The height needs a limit of its own.
    cases.push_back({"forged height without pixels", BmpBuilder(0, kMax).build(),
                     "Image too tall: 2147483647 rows is more than 1048576"});
    // Vertex numbers are signed 32-bit: more pixels than that are refused before anything else.
    cases.push_back({"largest 32-bit picture", BmpBuilder(kMax, kMax).bitCount(32).build(),
                     "Image too large: 2147483647x2147483647 pixels is more than 2147483647 vertices"});
    cases.push_back({"largest run-length picture",
                     BmpBuilder(kMax, kMax).bitCount(8).compression(1).data({0x00, 0x01}).build(),
                     "Image too large: 2147483647x2147483647 pixels is more than 2147483647 vertices"});
    // 65535 is the largest size a 16-bit OS/2 field holds. The product 4294836225 still fits an
    // unsigned 32-bit number, so only a comparison with the signed limit refuses it.
    cases.push_back({"largest OS/2 picture", BmpBuilder(65535, 65535).headerSize(12).build(),
                     "Image too large: 65535x65535 pixels is more than 2147483647 vertices"});
    // 46341 is the smallest square side above the limit: 46341 * 46341 is 2147488281, while 46340
    // * 46340 is 2147395600 and would pass.
    cases.push_back({"one pixel too many", BmpBuilder(46341, 46341).build(),
                     "Image too large: 46341x46341 pixels is more than 2147483647 vertices"});
    return cases;
}

TEST(HeightImage, FailuresGiveTheirMessages) {
    for (const ErrorCase& c : errorCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(c.bytes), c.message);
    }
}

std::vector<std::uint8_t> fixture(const char* name) {
    // A file that cannot be opened gives an empty vector rather than an error, so the caller has
    // to check for that.
    std::ifstream in(bmptest::fixtureDir() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each file must end with a byte the decoder needs. Bytes left over at the end would let a shorter
// prefix decode and fail the test.
TEST(HeightImage, EveryTruncatedPrefixFails) {
    const std::vector<std::uint32_t> pal = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    const std::vector<std::vector<std::uint8_t>> files = {
        fixture("im_rle8.bmp"), // written by another program
        plain24(),
        testsupport::makeBmp24(1, 1, std::vector<std::uint32_t>{0xFFFFFF}),
        BmpBuilder(5, 2).headerSize(12).bitCount(4).palette(pal).pixels({0, 1, 2, 3, 0, 3, 2, 1, 0, 1}).build(),
        BmpBuilder(9, -2).bitCount(1).palette({0, 0xFFFFFF}).pixels(std::vector<std::uint32_t>(18, 1)).build(),
        BmpBuilder(2, 2).bitCount(8).coloursUsed(4).palette(pal).pixels({0, 1, 2, 3}).build(),
        BmpBuilder(3, 2).bitCount(16).compression(3).masks(0xF800, 0x07E0, 0x001F).pixels({1, 2, 3, 4, 5, 6}).build(),
        BmpBuilder(2, 2)
            .headerSize(124)
            .bitCount(32)
            .compression(3)
            .masks(0xFF, 0xFF00, 0xFF0000)
            .pixels({1, 2, 3, 4})
            .build(),
        BmpBuilder(4, 2)
            .bitCount(8)
            .compression(1)
            .palette(pal)
            .data({0x02, 0x01, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x04, 0x02, 0x00, 0x01})
            .build(),
        BmpBuilder(4, 2)
            .bitCount(4)
            .compression(2)
            .palette(pal)
            .data({0x04, 0x12, 0x00, 0x00, 0x00, 0x03, 0x12, 0x30, 0x00, 0x01})
            .build(),
    };
    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE("file " + std::to_string(f));
        const std::vector<std::uint8_t>& file = files[f];
        ASSERT_FALSE(file.empty());
        // The whole file has to decode first; otherwise the failures of its prefixes would prove
        // nothing about the cut.
        EXPECT_EQ(errorOf(file), "(no error)");
        // Starts at 1 because zero bytes are no failure: they load as an image without pixels.
        for (std::size_t n = 1; n < file.size(); ++n) {
            SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
            const std::vector<std::uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
            const std::string message = errorOf(prefix);
            EXPECT_NE(message, "(no error)");
            // 18 bytes are the 14-byte file header plus the 4-byte field that gives the info
            // header's size. Anything shorter cannot even name its header; for longer prefixes the
            // message depends on where the cut falls, so just a failure is required.
            if (n < 18) {
                EXPECT_EQ(message, "Wrong image format");
            }
        }
    }
}

TEST(HeightImage, FailedLoadLeavesAnEmptyImage) {
    core::HeightImage image;
    image.loadFromMemory(plain24());
    EXPECT_EQ(image.width(), 3);
    // The object still holds the 3 by 2 picture when this load fails, so a width of 0 afterwards
    // shows that the old size was dropped too.
    EXPECT_THROW(image.loadFromMemory(BmpBuilder(2, 2).bitCount(2).build()), core::ImageError);
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
    // The same object must accept a new picture after a failure, and release() must lead to the
    // same empty state.
    image.loadFromMemory(plain24());
    image.release();
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
}

} // namespace
