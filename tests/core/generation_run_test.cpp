// The generation run: the file it writes, its hand-offs and what each failure leaves behind.
#include "core/error.h"
#include "core/generation.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/error_print.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::readText;
using testsupport::TempDir;

// Equality is defaulted so that whole lists can be compared at once. It compares progress exactly,
// without a tolerance, so an expected value has to be formed by the same float division as the
// run's.
struct HandOff {
    std::int32_t stage;
    float progress;
    bool operator==(const HandOff&) const = default;
};

// afterRow gets no arguments, so the recorder reads the progress object it was built with. That
// has to be the same object that is given to runGeneration, or the list would hold values that
// never move. Each hand-off is stored as a copy, because the run keeps changing the object
// afterwards.
class Recorder : public core::RunObserver {
public:
    explicit Recorder(const core::RunProgress& progress) : m_progress(progress) {}
    void afterRow() override { handOffs.push_back({m_progress.Stage, m_progress.Progress}); }
    std::vector<HandOff> handOffs;

private:
    // Held by reference, so the progress object must outlive the recorder; run() declares it first
    // for that reason.
    const core::RunProgress& m_progress;
};

// The largest 24-bit pixel value, 16777215. With a 0 beside it a picture spans the full range, so
// 0 lands on Hmin and white on Hmax.
constexpr std::uint32_t kWhite = 0xFFFFFF;

struct Outcome {
    std::vector<HandOff> handOffs;
    std::string error; // empty when the run completed
    // Only meaningful when error is not empty; a completed run leaves this default in place.
    core::Cause cause = core::Cause::Unexpected;
};

// Turns a run into a value the tests can compare. Only core::Error is caught: an exception of
// another type leaves this function and fails the test that called it.
Outcome run(core::GenerationParams params) {
    core::RunProgress progress;
    Recorder recorder(progress);
    Outcome outcome;
    try {
        core::runGeneration(params, progress, recorder);
    } catch (const core::Error& error) {
        outcome.error = error.what();
        outcome.cause = error.cause();
    }
    // Taken after the try block, so that a failed run still reports the rows it showed before it
    // stopped.
    outcome.handOffs = recorder.handOffs;
    return outcome;
}

// Everything but the image keeps its default, and several expected texts rest on that: extents of
// 1000 both ways, heights from -10 to 100, and an output next to the image with the extension
// .obj.
core::GenerationParams paramsFor(const std::string& image) {
    core::GenerationParams params;
    params.FileName = image;
    return params;
}

// Pixels are listed row by row in the order of the vertex lines: the first w values become the
// first w vertices, which lie at the largest second coordinate.
std::string writeImage(const TempDir& dir, const std::string& name, std::int32_t w, std::int32_t h,
                       const std::vector<std::uint32_t>& pixels) {
    const std::string path = dir.file(name);
    testsupport::writeBytes(path, testsupport::makeBmp24(w, h, pixels));
    return path;
}

// Fixes the whole format at once: vertices row by row, numbered from 1, then two triangles for the
// one square between four neighbours. Vertices 1 and 2 form the upper row, 3 and 4 the lower; both
// triangles share the diagonal 1-4 and run counter-clockwise seen from above.
TEST(GenerationRun, TwoByTwoBlackWhiteFileByteForByte) {
    TempDir dir;
    const std::string image = writeImage(dir, "hill.bmp", 2, 2, {0, kWhite, 0, kWhite});
    const Outcome outcome = run(paramsFor(image));
    ASSERT_EQ(outcome.error, "");
    const std::string expected =
        "v  0.000000000E+00  1.000000000E+03 -1.000000000E+01\r\n"
        "v  1.000000000E+03  1.000000000E+03  1.000000000E+02\r\n"
        "v  0.000000000E+00  0.000000000E+00 -1.000000000E+01\r\n"
        "v  1.000000000E+03  0.000000000E+00  1.000000000E+02\r\n"
        "f 1 3 4\r\n"
        "f 1 4 2\r\n";
    const std::string written = readText(dir.file("hill.obj"));
    // Four vertex lines of 54 bytes and two face lines of 9, line ends included: 4 * 54 + 2 * 9 =
    // 234. Checked apart from the text so that a changed line end shows up as a plain number.
    EXPECT_EQ(written.size(), 234u);
    EXPECT_EQ(written, expected);
}

TEST(GenerationRun, HeightScaleIsRoundedToFloat) {
    // (10 - -10) / 16777215 rounded to float makes white land at 10.000000953674316.
    TempDir dir;
    const std::string image = writeImage(dir, "a.bmp", 2, 2, {0, kWhite, 0, kWhite});
    core::GenerationParams params = paramsFor(image);
    // Hmin stays at its default of -10, which gives the span of 20. A factor kept in double would
    // print white as 1.000000000E+01; the nine decimals are what make the rounding visible.
    params.Hmax = 10;
    ASSERT_EQ(run(params).error, "");
    EXPECT_NE(readText(dir.file("a.obj")).find("v  1.000000000E+03  1.000000000E+03  1.000000095E+01\r\n"),
              std::string::npos);
}

// A range with Hmin above Hmax is neither refused nor swapped: the factor becomes negative, so
// pixel 0 gets 50 and white gets 50 - 100 = -50.
TEST(GenerationRun, InvertedHeightRangeStillGivesHminToTheLowestPixel) {
    TempDir dir;
    const std::string image = writeImage(dir, "a.bmp", 2, 2, {0, kWhite, 0, kWhite});
    core::GenerationParams params = paramsFor(image);
    params.Hmin = 50;
    params.Hmax = -50;
    ASSERT_EQ(run(params).error, "");
    const std::string text = readText(dir.file("a.obj"));
    // Each vertex line is 54 bytes long, so line n, counted from 0, starts at n * 54.
    EXPECT_EQ(text.substr(0, 54), "v  0.000000000E+00  1.000000000E+03  5.000000000E+01\r\n");
    EXPECT_EQ(text.substr(54, 54), "v  1.000000000E+03  1.000000000E+03 -5.000000000E+01\r\n");
}

TEST(GenerationRun, BlueWeighsMostThenGreenThenRed) {
    // Pixel values 255 (red), 65280 (green), 16711680 (blue) and 0: blue is highest.
    TempDir dir;
    const std::string image = writeImage(dir, "c.bmp", 4, 2, {0x0000FF, 0x00FF00, 0xFF0000, 0, 0, 0, 0, 0});
    core::GenerationParams params = paramsFor(image);
    params.Hmin = 0;
    // Equal to the largest pixel value in the picture, while the smallest is 0. The factor is
    // therefore 1 and each height printed is the pixel value itself.
    params.Hmax = 16711680;
    ASSERT_EQ(run(params).error, "");
    const std::string text = readText(dir.file("c.obj"));
    // The third number of a vertex line starts at byte 36: one byte for the v, two numbers of 16
    // bytes with a blank before each, and one more blank.
    EXPECT_EQ(text.substr(0 * 54 + 36, 16), " 2.550000000E+02");
    EXPECT_EQ(text.substr(1 * 54 + 36, 16), " 6.528000000E+04");
    EXPECT_EQ(text.substr(2 * 54 + 36, 16), " 1.671168000E+07");
}

TEST(GenerationRun, ZeroExtentPutsEveryColumnAtZero) {
    TempDir dir;
    const std::string image = writeImage(dir, "u.bmp", 3, 2, {1, 2, 3, 4, 5, 6});
    core::GenerationParams params = paramsFor(image);
    // 0 / (3 - 1) is a valid factor of 0. The same extent on a picture one column wide would be 0
    // / 0, which is among the zero divisor cases.
    params.U = 0;
    ASSERT_EQ(run(params).error, "");
    const std::string text = readText(dir.file("u.obj"));
    for (int line = 0; line < 6; ++line) {
        // Byte 2 is where the first number of a vertex line starts; 3 x 2 pixels give the six
        // lines looked at.
        EXPECT_EQ(text.substr(static_cast<std::size_t>(line) * 54 + 2, 16), " 0.000000000E+00");
    }
}

TEST(GenerationRun, EightRowsHandOffThreeTimesHeight) {
    TempDir dir;
    std::vector<std::uint32_t> pixels(3 * 8);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint32_t>(i * 1000);
    }
    const std::string image = writeImage(dir, "eight.bmp", 3, 8, pixels);
    const Outcome outcome = run(paramsFor(image));
    ASSERT_EQ(outcome.error, "");
    std::vector<HandOff> expected;
    for (std::int32_t stage : {1, 2}) {
        for (int k = 1; k <= 8; ++k) {
            expected.push_back({stage, static_cast<float>(k) / 8.0f});
        }
    }
    // Faces join a row to the one before it, so this pass has nothing to show for row 1 and starts
    // at 2/8. The closing hand-off of stage 4 makes up for it: 8 + 8 + 7 + 1 = 24, three times the
    // height.
    for (int k = 2; k <= 8; ++k) {
        expected.push_back({3, static_cast<float>(k) / 8.0f});
    }
    expected.push_back({4, 1.0f});
    EXPECT_EQ(outcome.handOffs, expected);
}

TEST(GenerationRun, ProgressIsTheRoundedQuotientOfRows) {
    TempDir dir;
    std::vector<std::uint32_t> pixels(2 * 3, 0);
    // One pixel has to differ, since a picture of a single value fails with a division by zero
    // after pass 1.
    pixels[5] = kWhite;
    const std::string image = writeImage(dir, "three.bmp", 2, 3, pixels);
    const Outcome outcome = run(paramsFor(image));
    ASSERT_EQ(outcome.error, "");
    // Stops the test here on a wrong count, as the lines below index into the list.
    ASSERT_EQ(outcome.handOffs.size(), 9u);
    EXPECT_EQ(outcome.handOffs[0].progress, 1.0f / 3.0f);
    EXPECT_EQ(outcome.handOffs[1].progress, 2.0f / 3.0f);
    // Entries 0 to 2 belong to pass 1 and 3 to 5 to pass 2, so entry 6 is the first of pass 3,
    // which starts at row 2 of 3. Thirds have no exact float, so these comparisons show that
    // progress is one division and not a sum of steps.
    EXPECT_EQ(outcome.handOffs[6].progress, 2.0f / 3.0f);
}

// A file of no bytes counts as a picture without rows, not as a wrong format. The run completes,
// so the older mesh is replaced, here by an empty file.
TEST(GenerationRun, ZeroByteImageCompletesWithOneHandOffAndAnEmptyFile) {
    TempDir dir;
    testsupport::writeText(dir.file("empty.bmp"), "");
    testsupport::writeText(dir.file("empty.obj"), "old mesh");
    const Outcome outcome = run(paramsFor(dir.file("empty.bmp")));
    EXPECT_EQ(outcome.error, "");
    // Progress is 0 and not the outcome of 0 / 0: a NaN is unequal to everything, itself included,
    // and would fail this comparison.
    EXPECT_EQ(outcome.handOffs, (std::vector<HandOff>{{4, 0.0f}}));
    EXPECT_EQ(readText(dir.file("empty.obj")), "");
}

// Rows without pixels still count for the display: three rows give nine hand-offs, as in any
// picture of that height, and the last one reaches 1.
TEST(GenerationRun, ZeroWidthImageHandsOffForEveryRowAndWritesNothing) {
    TempDir dir;
    const std::string image = writeImage(dir, "thin.bmp", 0, 3, {});
    const Outcome outcome = run(paramsFor(image));
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.handOffs.size(), 9u);
    EXPECT_EQ(outcome.handOffs.back(), (HandOff{4, 1.0f}));
    EXPECT_EQ(readText(dir.file("thin.obj")), "");
}

struct ZeroDivisorCase {
    const char* name;
    std::int32_t w;
    std::int32_t h;
    // Kept apart from the rest so that a case can choose between a flat picture and one with a
    // range of values, without listing its pixels.
    std::uint32_t first; // value of the first pixel
    std::uint32_t rest;  // value of every other pixel
    std::int32_t u;
    std::int32_t v;
    std::int32_t hmin;
    std::int32_t hmax;
    const char* message;
    core::Cause cause;
};

// The scale factors are formed in the order U / (W - 1), V / (H - 1), (Hmax - Hmin) / (PixMax -
// PixMin): the first zero divisor names the failure; 0 / 0 is an invalid operation.
constexpr ZeroDivisorCase kZeroDivisorCases[] = {
    {"one column", 1, 4, 0, kWhite, 1000, 1000, -10, 100, "Division by zero", core::Cause::ImageTooSmall},
    {"one row", 5, 1, 0, kWhite, 1000, 1000, -10, 100, "Division by zero", core::Cause::ImageTooSmall},
    {"single pixel", 1, 1, 0, 0, 1000, 1000, -10, 100, "Division by zero", core::Cause::ImageTooSmall},
    {"one flat row", 3, 1, 9, 9, 1000, 1000, -10, 100, "Division by zero", core::Cause::ImageTooSmall},
    {"all black", 3, 3, 0, 0, 1000, 1000, -10, 100, "Division by zero", core::Cause::FlatImage},
    {"all white", 2, 2, kWhite, kWhite, 1000, 1000, -10, 100, "Division by zero", core::Cause::FlatImage},
    {"one column with U = 0", 1, 3, 0, kWhite, 0, 1000, -10, 100, "Invalid floating point operation",
     core::Cause::ImageTooSmall},
    {"one row with V = 0", 4, 1, 0, kWhite, 1000, 0, -10, 100, "Invalid floating point operation",
     core::Cause::ImageTooSmall},
    {"flat image with Hmin = Hmax", 2, 2, 7, 7, 1000, 1000, 5, 5, "Invalid floating point operation",
     core::Cause::FlatImage},
};

TEST(GenerationRun, ZeroDivisorsFailAfterPassOneWithTheirMessageAndKeepTheOlderMesh) {
    for (const ZeroDivisorCase& c : kZeroDivisorCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(c.w * c.h), c.rest);
        // Every case has at least one pixel, so the first element exists.
        pixels[0] = c.first;
        const std::string image = writeImage(dir, "z.bmp", c.w, c.h, pixels);
        testsupport::writeText(dir.file("z.obj"), "previous content");
        core::GenerationParams params = paramsFor(image);
        params.U = c.u;
        params.V = c.v;
        params.Hmin = c.hmin;
        params.Hmax = c.hmax;
        const Outcome outcome = run(params);
        EXPECT_EQ(outcome.error, c.message);
        // When several divisors are zero, the first in order decides. The single pixel and the
        // flat row also have PixMax equal to PixMin, yet they are reported as too small and not as
        // flat.
        EXPECT_EQ(outcome.cause, c.cause);
        // Every row of pass 1 is shown, the last at 100 %.
        EXPECT_EQ(outcome.handOffs.size(), static_cast<std::size_t>(c.h));
        // Calling back() on an empty list is undefined, so the test ends here if nothing was
        // shown.
        ASSERT_FALSE(outcome.handOffs.empty());
        EXPECT_EQ(outcome.handOffs.back(), (HandOff{1, 1.0f}));
        EXPECT_EQ(readText(dir.file("z.obj")), "previous content");
    }
}

// A run whose image cannot be loaded: the output file, created before loading, is left empty
// and the display is never called.
struct LoadFailureCase {
    const char* name;
    // The lambdas in the table capture nothing, which is what lets them convert to plain function
    // pointers.
    void (*write)(const std::string& image); // makes the input, or leaves it missing
    const char* message;
    // The path lies in a temporary folder known only at run time, so the table cannot hold the
    // full message; the test appends the path.
    bool messageNamesImage; // the message ends in the image path in quotes
    core::Cause cause;
};

const LoadFailureCase kLoadFailureCases[] = {
    {"not a BMP", [](const std::string& image) { testsupport::writeText(image, "these are notes, not a picture"); },
     "Wrong image format", false, core::Cause::NotBmp},
    {"missing image", [](const std::string&) {}, "Unable to open file", true, core::Cause::ImageUnreadable},
    {"rows missing from the file",
     [](const std::string& image) {
         // Six pixels are two of the three rows that the header announces.
         testsupport::writeBytes(image, testsupport::BmpBuilder(3, 3).pixels({1, 2, 3, 4, 5, 6}).build());
     },
     "Bitmap data is truncated", false, core::Cause::DamagedImage},
    // 50000 x 50000 pixels in a few bytes of run-length data: refused before anything is
    // allocated, as vertex numbers are signed 32-bit.
    {"more vertices than signed 32-bit numbers",
     [](const std::string& image) {
         // 50000 * 50000 is 2500000000, above the limit of 2147483647.
         testsupport::writeBytes(image, testsupport::BmpBuilder(50000, 50000)
                                            .bitCount(8)
                                            .compression(1)
                                            .palette({0, 0xFFFFFF})
                                            .data({0, 1})
                                            .build());
     },
     "Image too large: 50000x50000 pixels is more than 2147483647 vertices", false, core::Cause::ImageTooLarge},
};

TEST(GenerationRun, ImageThatCannotBeLoadedKeepsTheOlderMeshAndHandsOffNothing) {
    for (const LoadFailureCase& c : kLoadFailureCases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that no file of one case can affect the next.
        TempDir dir;
        const std::string image = dir.file("input.bmp");
        c.write(image);
        testsupport::writeText(dir.file("input.obj"), "an older mesh that is longer than nothing");
        const Outcome outcome = run(paramsFor(image));
        EXPECT_EQ(outcome.error, std::string(c.message) + (c.messageNamesImage ? " \"" + image + "\"" : ""));
        EXPECT_EQ(outcome.cause, c.cause);
        EXPECT_TRUE(outcome.handOffs.empty());
        EXPECT_EQ(readText(dir.file("input.obj")), "an older mesh that is longer than nothing");
    }
}

// An output file that cannot be created: nothing is written or emptied, the image stays as it
// was and the display is never called.
struct Scene {
    std::string image;
    core::GenerationParams params;
};

struct CreateFailureCase {
    const char* name;
    // The image it makes must be loadable, so that the output is the only thing that can stop the
    // run.
    Scene (*set)(const TempDir& dir); // makes the image and whatever stands in the output's way
    const char* reason;               // the end of "Unable to create file "<output>": <reason>"
    core::Cause cause;
};

// Two columns, two rows and differing values: a picture that would complete if its output could be
// created.
std::string writeHill(const TempDir& dir, const std::string& name) {
    return writeImage(dir, name, 2, 2, {0, kWhite, 0, 1});
}

const CreateFailureCase kCreateFailureCases[] = {
    {"folder missing",
     [](const TempDir& dir) {
         Scene scene{writeHill(dir, "a.bmp"), {}};
         scene.params = paramsFor(scene.image);
         // The folders are not made here, and the run is expected not to make them either; the
         // listing taken afterwards would show them.
         scene.params.OutputPath = dir.file("no/such/folder/a.obj");
         return scene;
     },
     "No such file or directory", core::Cause::FolderMissing},
    {"output is a folder",
     [](const TempDir& dir) {
         Scene scene{writeHill(dir, "a.bmp"), {}};
         // Stands exactly where the default output of a.bmp would go.
         std::filesystem::create_directory(dir.file("a.obj"));
         scene.params = paramsFor(scene.image);
         return scene;
     },
     "Is a directory", core::Cause::OutputNotAFile},
    {"image named like its own output",
     [](const TempDir& dir) {
         Scene scene{writeHill(dir, "terrain.obj"), {}};
         scene.params = paramsFor(scene.image);
         return scene;
     },
     "it is the image file itself", core::Cause::OutputIsImage},
    {"output name a link to the image",
     [](const TempDir& dir) {
         Scene scene{writeHill(dir, "data.bmp"), {}};
         // The two paths differ as text and name one file, so the run has to recognise the image
         // through the link.
         std::filesystem::create_symlink(scene.image, dir.file("data.obj"));
         scene.params = paramsFor(scene.image);
         return scene;
     },
     "it is the image file itself", core::Cause::OutputIsImage},
    {"output path given as the image",
     [](const TempDir& dir) {
         Scene scene{writeHill(dir, "data.bmp"), {}};
         scene.params = paramsFor(scene.image);
         scene.params.OutputPath = scene.image;
         return scene;
     },
     "it is the image file itself", core::Cause::OutputIsImage},
};

// Every file in dir, with its size.
std::map<std::string, std::uintmax_t> listing(const TempDir& dir) {
    // Ordered by path, so two listings compare equal whatever order the folder is walked in.
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        // Folders are entered with size 0, because file_size has no portable meaning for them. A
        // link to a file counts with the size of its target.
        files[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
    }
    return files;
}

TEST(GenerationRun, OutputThatCannotBeCreatedTouchesNothing) {
    // Both ways of writing must refuse before they leave anything behind.
    for (const bool replaceWhenComplete : {false, true}) {
        for (const CreateFailureCase& c : kCreateFailureCases) {
            SCOPED_TRACE(std::string(c.name) + (replaceWhenComplete ? ", written beside" : ""));
            TempDir dir;
            Scene scene = c.set(dir);
            scene.params.ReplaceWhenComplete = replaceWhenComplete;
            // Read before the run and compared afterwards, since the listing holds sizes only and
            // would miss an image overwritten with as many bytes.
            const std::string imageBytes = readText(scene.image);
            // An empty OutputPath stands for the default name: a.bmp gives a.obj, and terrain.obj
            // gives terrain.obj again, which is the image.
            const std::string output = scene.params.OutputPath.empty()
                                           ? dir.file(std::filesystem::path(scene.image).stem().string() + ".obj")
                                           : scene.params.OutputPath;
            // Taken after the scene is set, so any difference later comes from the run, including
            // a leftover partial file.
            const auto before = listing(dir);
            const Outcome outcome = run(scene.params);
            EXPECT_EQ(outcome.error, "Unable to create file \"" + output + "\": " + c.reason);
            EXPECT_EQ(outcome.cause, c.cause);
            EXPECT_TRUE(outcome.handOffs.empty());
            EXPECT_EQ(readText(scene.image), imageBytes);
            EXPECT_EQ(listing(dir), before);
        }
    }
}

TEST(GenerationRun, LongerExistingOutputIsReplacedWhole) {
    TempDir dir;
    const std::string image = writeImage(dir, "a.bmp", 2, 2, {0, kWhite, 0, kWhite});
    // Far longer than the new mesh: writing over it without cutting it off would leave 10000 bytes
    // instead of 234.
    testsupport::writeText(dir.file("a.obj"), std::string(10000, 'x'));
    ASSERT_EQ(run(paramsFor(image)).error, "");
    EXPECT_EQ(readText(dir.file("a.obj")).size(), 234u);
}

TEST(GenerationRun, WideImageWithoutRowsCompletesWithoutAllocatingRows) {
    // 2147483647 x 0: no pixel, no row buffer; the run completes with one hand-off.
    TempDir dir;
    const std::string image = dir.file("flat.bmp");
    // The width is the largest signed 32-bit number, yet times 0 rows it makes no vertices, so the
    // limit on their number is not reached.
    testsupport::writeBytes(image, testsupport::BmpBuilder(2147483647, 0).build());
    const Outcome outcome = run(paramsFor(image));
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.handOffs, (std::vector<HandOff>{{4, 0.0f}}));
    EXPECT_EQ(readText(dir.file("flat.obj")), "");
}

} // namespace
