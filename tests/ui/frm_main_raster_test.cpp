// Rasters in the window: the preview of an elevation raster, a grey shaded relief (or its colours)
// shrunk as it is read, through "Open" and from a raster read row by row; "Generate" on a raster.
#include "core/bitmap_proc.h"
#include "core/height_source.h"
#include "core/shaded_relief.h"
#include "io/raster_module.h"
#include "tests/ui/raster_files.h"
#include "tests/ui/ui_test_support.h"
#include "ui/frm_main.h"
#include "ui/raster_preview.h"
#include "ui/widgets/image_view.h"
#include "ui/widgets/int_spin_box.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using ui::Tfrm_Main;

namespace {

// In this test's tables NaN also stands for "no no-data value declared". It never equals itself,
// so it has to be found with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// 9 x 8 values: a ridge running north-south along column 4 over rows 0 to 3 (rising 10 a column
// from both sides), flat 0 below it, and one pixel without data, (2, 6), in the flat part.
constexpr int kRidgeWidth = 9;
constexpr int kRidgeHeight = 8;
// The values run row by row, (x, y) at index y * kRidgeWidth + x. Row 1 is 0 10 20 30 40 30 20 10
// 0. The pixel without data is tested first, so it takes noData whatever its row would give.
std::vector<double> ridge(double noData) {
    std::vector<double> values;
    for (int y = 0; y < kRidgeHeight; ++y) {
        for (int x = 0; x < kRidgeWidth; ++x) {
            values.push_back(x == 2 && y == 6 ? noData : y < 4 ? 10.0 * (4 - std::abs(x - 4)) : 0.0);
        }
    }
    return values;
}

// The ridge as an ESRI ASCII grid, written by hand.
void writeAsciiGrid(const QString& path) {
    // The size and the no-data value are spelled out here, so they must change together with
    // kRidgeWidth, kRidgeHeight and the -9999 passed to ridge() below.
    QByteArray text = "ncols 9\nnrows 8\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n";
    const std::vector<double> values = ridge(-9999);
    for (int y = 0; y < kRidgeHeight; ++y) {
        for (int x = 0; x < kRidgeWidth; ++x) {
            text += QByteArray::number(values[static_cast<std::size_t>(y * kRidgeWidth + x)]) + ' ';
        }
        text += '\n';
    }
    uitest::writeFile(path, text);
}

// A raster of width x height whose value at (x, y) is value(x, y); notes the rows it was asked for.
class FunctionSource : public core::HeightSource {
public:
    FunctionSource(std::int32_t width, std::int32_t height, bool colour, std::function<double(int, int)> value)
        : m_width(width), m_height(height), m_colour(colour), m_value(std::move(value)) {}

    std::int32_t width() const override { return m_width; }
    std::int32_t height() const override { return m_height; }
    bool colourValues() const override { return m_colour; }
    // The row is noted once a call, before any value is made. A row read twice, or in two parts,
    // therefore appears twice in rowsRead.
    void readRow(std::int32_t y, std::int32_t x, std::int32_t count, double* out) override {
        rowsRead.push_back(y);
        for (std::int32_t i = 0; i < count; ++i) {
            out[i] = m_value(x + i, y);
        }
    }

    // In the order of the calls, duplicates kept, so that tests can check both how many rows were
    // read and in which order.
    std::vector<std::int32_t> rowsRead;

private:
    std::int32_t m_width;
    std::int32_t m_height;
    bool m_colour;
    std::function<double(int, int)> m_value;
};

// The common level of red, green and blue, or -1 for a coloured pixel. As -1 also passes a check
// such as "< 180", callers testing for a dark grey must rule it out separately.
int grey(const QImage& image, int x, int y) {
    const QRgb pixel = image.pixel(x, y);
    return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) ? qRed(pixel) : -1;
}

} // namespace

class FrmMainRasterTest : public QObject {
    Q_OBJECT

private:
    // One folder serves all the tests of this object, and files stay in it until the object goes.
    // A name meant to be missing, such as missing.tif, must not be written by another test.
    QTemporaryDir m_dir;

private slots:
    void aRasterOfAnyKindShowsItsShadedRelief_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type"); // a GDALDataType, or -1 for a file written by hand
        QTest::addColumn<double>("noData");
        // Each no-data value fits its pixel type and differs from the ridge's heights, which are
        // 0, 10, 20, 30 and 40. Otherwise real ground would count as missing.
        QTest::newRow("8-bit GeoTIFF") << "ridge8.tif" << int(GDT_Byte) << 99.0;
        QTest::newRow("unsigned 16-bit GeoTIFF") << "ridge16.tif" << int(GDT_UInt16) << 65535.0;
        QTest::newRow("signed 16-bit GeoTIFF") << "ridge_signed.tiff" << int(GDT_Int16) << -32768.0;
        QTest::newRow("float GeoTIFF, NaN, upper case") << "RIDGE.TIF" << int(GDT_Float32) << kNaN;
        QTest::newRow("double GeoTIFF") << "ridge64.tif" << int(GDT_Float64) << -9999.0;
        // Nothing in this name tells the format, so it has to be recognised from the content.
        QTest::newRow("GeoTIFF without extension") << "ridge" << int(GDT_Float32) << kNaN;
        // The no-data column is not used for this row, since writeAsciiGrid() brings its own
        // -9999.
        QTest::newRow("ASCII grid") << "ridge.asc" << -1 << -9999.0;
    }
    void aRasterOfAnyKindShowsItsShadedRelief() {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(double, noData);
        const QString path = m_dir.filePath(name);
        if (type < 0) {
            writeAsciiGrid(path);
        } else {
            // For NaN no no-data value is handed over, so the NaN pixel has to be recognised by
            // its value alone.
            uitest::writeGeoTiff(path, kRidgeWidth, kRidgeHeight, GDALDataType(type), ridge(noData),
                                 std::isnan(noData) ? std::nullopt : std::optional<double>(noData));
        }
        Tfrm_Main form;
        uitest::BoxCloser closer;
        uitest::openAndWait(form, path);
        QCOMPARE(closer.boxes, 0);
        QCOMPARE(form.lbl_Info->text(), QStringLiteral("9x8"));
        const QImage& image = form.img_File->image();
        QCOMPARE(image.size(), QSize(kRidgeWidth, kRidgeHeight));
        // Checked for the whole picture first, so that the "< 180" below cannot be met by the -1
        // of a coloured pixel.
        for (int y = 0; y < kRidgeHeight; ++y) {
            for (int x = 0; x < kRidgeWidth; ++x) {
                QVERIFY2(grey(image, x, y) >= 0, qPrintable(QStringLiteral("(%1, %2) is not grey").arg(x).arg(y)));
            }
        }
        QCOMPARE(grey(image, 2, 6), 128); // no data
        QCOMPARE(grey(image, 6, 6), 180); // flat ground
        // If a no-data value such as -9999 were taken as a height, there would be a cliff next to
        // this pixel and its grey would not be that of flat ground.
        QCOMPARE(grey(image, 3, 6), 180); // flat beside the pixel without data
        // The light comes from the north-west: the ridge's western side faces it, its eastern side
        // turns away.
        QVERIFY2(grey(image, 2, 1) > 180, qPrintable(QString::number(grey(image, 2, 1))));
        QVERIFY2(grey(image, 6, 1) < 180, qPrintable(QString::number(grey(image, 6, 1))));
        // Both pixels lie between neighbours 10 lower to the west and 10 higher to the east: 10,
        // 20, 30 around (2, 1) and 20, 30, 40 around (3, 2). The rows above and below them are
        // ridge too, so nothing slopes north or south.
        QCOMPARE(grey(image, 2, 1), grey(image, 3, 2)); // one slope, one grey
    }

    void aSixteenBitPngOfHeightsShowsItsReliefAndAPhotoItsColours() {
        const QString heights = m_dir.filePath(QStringLiteral("heights.png"));
        QImage sixteen(kRidgeWidth, kRidgeHeight, QImage::Format_Grayscale16);
        const std::vector<double> values = ridge(0.0);
        for (int y = 0; y < kRidgeHeight; ++y) {
            // The pointer is fetched anew for each row because QImage pads rows to 4 bytes: 9
            // pixels of 2 bytes take 18 bytes but occupy 20.
            auto* line = reinterpret_cast<quint16*>(sixteen.scanLine(y));
            for (int x = 0; x < kRidgeWidth; ++x) {
                // The crest becomes 1000 * 40 = 40000, which fits an unsigned 16-bit pixel but not
                // a signed one.
                line[x] = static_cast<quint16>(1000 * values[static_cast<std::size_t>(y * kRidgeWidth + x)]);
            }
        }
        QVERIFY(sixteen.save(heights, "PNG"));
        // The depth follows 8 bytes of signature, 8 of chunk length and type and 8 of width and
        // height. Had the image been saved with 8 bits, the checks below would not be about 16-bit
        // heights.
        QCOMPARE(uitest::readFile(heights).at(24), char(16)); // the PNG's bit depth
        Tfrm_Main form;
        uitest::BoxCloser closer;
        uitest::openAndWait(form, heights);
        QCOMPARE(closer.boxes, 0);
        QCOMPARE(form.lbl_Info->text(), QStringLiteral("9x8"));
        const QImage& relief = form.img_File->image();
        QCOMPARE(grey(relief, 6, 6), 180);
        QVERIFY(grey(relief, 2, 1) > 180);
        // The lower bound rules out the -1 of a coloured pixel, as this test does not check every
        // pixel for grey.
        QVERIFY(grey(relief, 6, 1) >= 0 && grey(relief, 6, 1) < 180);

        const QString photo = m_dir.filePath(QStringLiteral("photo.jpg"));
        QImage colours(16, 16, QImage::Format_RGB32);
        colours.fill(qRgb(200, 40, 40));
        QVERIFY(colours.save(photo, "JPEG", 100));
        // Opened in the same window, so the colours must also replace the relief shown before.
        uitest::openAndWait(form, photo);
        QCOMPARE(closer.boxes, 0);
        const QRgb shown = form.img_File->image().pixel(8, 8);
        // JPEG does not keep colours exactly, hence ranges instead of one value. No grey can meet
        // them, as its red would equal its green.
        QVERIFY2(qRed(shown) > 150 && qGreen(shown) < 90 && qBlue(shown) < 90, qPrintable(QString::number(shown, 16)));
    }

    void anRgbRasterShowsItsColours() {
        // Bands red, green and blue of 2 x 2 pixels.
        const QString path = m_dir.filePath(QStringLiteral("colours.tif"));
        // The values go band by band, four pixels each. Pixel (1, 1) takes the last of every
        // group: 0x12, 0x34 and 0x56.
        uitest::writeGeoTiff(path, 2, 2, GDT_Byte, {255, 0, 0, 0x12, /**/ 0, 255, 0, 0x34, /**/ 0, 0, 255, 0x56},
                             std::nullopt, 3);
        Tfrm_Main form;
        uitest::BoxCloser closer;
        uitest::openAndWait(form, path);
        QCOMPARE(closer.boxes, 0);
        const QImage& image = form.img_File->image();
        QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(1, 0), qRgb(0, 255, 0));
        QCOMPARE(image.pixel(0, 1), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(1, 1), qRgb(0x12, 0x34, 0x56));
        QCOMPARE(form.lbl_Info->text(), QStringLiteral("2x2"));
    }

    void aLargeRasterIsShrunkAndShowsItsFileSize() {
        // Shrunk by 3, the smallest whole factor that brings 4100 within 2048.
        const QString path = m_dir.filePath(QStringLiteral("wide.tif"));
        std::vector<double> values;
        for (int i = 0; i < 4100 * 3; ++i) {
            values.push_back(i % 7);
        }
        uitest::writeGeoTiff(path, 4100, 3, GDT_Float32, values);
        Tfrm_Main form;
        uitest::BoxCloser closer;
        uitest::openAndWait(form, path);
        QCOMPARE(closer.boxes, 0);
        QCOMPARE(form.lbl_Info->text(), QStringLiteral("4100x3"));
        // A factor of 2 would leave 2050 columns. With 3 there are 1366 full blocks and one of 2
        // columns, 1367 in all, and the 3 rows make a single one.
        QCOMPARE(form.img_File->image().size(), QSize(1367, 1));
    }

    void aRasterThatCannotBeReadShowsWhyAndWhichImageGenerateUses_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // none: the file does not exist
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing.tif" << QByteArray() << "Unable to open file \"%1\".";
        // Only the path is expected in the box, so the test does not depend on how the reason is
        // worded.
        QTest::newRow("not a raster") << "broken.hgt" << QByteArray("no heights here") << "%1";
        // The length is given because the text holds zero bytes, at the first of which QByteArray
        // would otherwise stop. The header places the first directory at offset 8, exactly where
        // the file ends.
        QTest::newRow("truncated TIFF") << "cut.tif" << QByteArray("II*\0\x08\0\0\0", 8) << "%1";
    }
    void aRasterThatCannotBeReadShowsWhyAndWhichImageGenerateUses() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString good = m_dir.filePath(QStringLiteral("kept.bmp"));
        uitest::writeBmp(good, 6, 5);
        const QString path = m_dir.filePath(name);
        if (!content.isEmpty()) {
            uitest::writeFile(path, content);
        }
        Tfrm_Main form;
        // A picture is loaded first so that the empty image checked below shows it was removed.
        // The closer is made only afterwards and so counts the boxes of the failing load alone.
        uitest::openAndWait(form, good);
        uitest::BoxCloser closer;
        uitest::openAndWait(form, path);
        QCOMPARE(closer.boxes, 1);
        // The box names the file that failed.
        QVERIFY2(closer.shown.text.contains(message.arg(path)), qPrintable(closer.shown.text));
        QCOMPARE(form.lbl_Info->text(), name + QStringLiteral(" (no preview)"));
        QVERIFY(form.img_File->image().isNull());
        QCOMPARE(form.fileName(), path);
    }

    void generateMeshesARasterAsTheCoreDoes() {
        // A lossless PNG of a BMP makes the BMP's mesh; a GeoTIFF (with a pixel without data) the
        // mesh the core makes reading it through the raster module.
        const QString bmp = m_dir.filePath(QStringLiteral("hill.bmp"));
        uitest::writeBmp(bmp, 7, 5);
        const QString png = m_dir.filePath(QStringLiteral("hill.png"));
        QVERIFY(QImage(bmp).convertToFormat(QImage::Format_RGB888).save(png, "PNG"));
        const QString tif = m_dir.filePath(QStringLiteral("ridge.tif"));
        uitest::writeGeoTiff(tif, kRidgeWidth, kRidgeHeight, GDT_Float32, ridge(kNaN));
        const auto paramsOf = [](const QString& image) {
            core::GenerationParams params;
            params.FileName = QFile::encodeName(image).toStdString();
            params.U = 300;
            params.Hmax = 40;
            return params;
        };
        // The expected meshes go to from_bmp.obj and direct.obj, names the window does not write,
        // so its hill.obj and ridge.obj are never compared with themselves.
        const struct {
            QString image;
            QByteArray expected;
        } cases[] = {
            {png, uitest::directRun(paramsOf(bmp), m_dir.filePath(QStringLiteral("from_bmp.obj")))},
            {tif,
             uitest::directRun(paramsOf(tif), m_dir.filePath(QStringLiteral("direct.obj")), io::openRasterWithModule)},
        };
        for (const auto& c : cases) {
            Tfrm_Main form;
            uitest::openAndWait(form, c.image);
            // These must be the values paramsOf() sets. Everything else is left at its default on
            // both sides, so the meshes agree only while those defaults do.
            form.spedt_U->setValue(300);
            form.spedt_Hmax->setValue(40);
            QTest::mouseClick(form.btn_Process, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(form.lbl_Progress->text(), QStringLiteral("Finished!"), 30000);
            // The file is read only after the label has changed and no worker is left running.
            QTRY_COMPARE_WITH_TIMEOUT(core::TBitmapProc::runningWorkers(), 0, 30000);
            const QString obj = c.image.left(c.image.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".obj");
            // Without this, an empty expected mesh could match an empty result.
            QVERIFY(!c.expected.isEmpty());
            QVERIFY2(uitest::readFile(obj) == c.expected, qPrintable(c.image));
        }
    }

    void onlyOneRowInEachBlockIsRead() {
        // 10 x 4100 shrinks by 3: blocks of rows 0-2, 3-5, ..., 4098-4099 and of columns 0-2, 3-5,
        // 6-8, 9; each stands for the pixel in its middle, (len - 1) / 2 into it.
        const auto colourOf = [](int x, int y) { return double(x + 256 * (y % 256) + 65536 * (y / 256)); };
        // Each value encodes its own position: x in red, y % 256 in green and y / 256 in blue. A
        // preview pixel thus tells which source pixel it came from.
        FunctionSource source(10, 4100, true, colourOf);
        const ui::Picture picture = ui::rasterPreview(source);
        QCOMPARE(picture.size, QSize(10, 4100));
        QCOMPARE(picture.image.size(), QSize(4, 1367));
        QCOMPARE(source.rowsRead.size(), std::size_t(1367));
        QCOMPARE(source.rowsRead.front(), 1);
        QCOMPARE(source.rowsRead[1], 4);
        // The last block holds only rows 4098 and 4099, so its middle is (2 - 1) / 2 = 0 rows into
        // it.
        QCOMPARE(source.rowsRead.back(), 4098);
        QCOMPARE(picture.image.pixel(0, 0), qRgb(1, 1, 0));
        QCOMPARE(picture.image.pixel(2, 1), qRgb(7, 4, 0));
        // Column 9 is a block of its own. Row 4098 is 16 * 256 + 2, which gives green 2 and blue
        // 16.
        QCOMPARE(picture.image.pixel(3, 1366), qRgb(9, 4098 % 256, 4098 / 256));
    }

    void aHugeRasterIsReadOnceAtTheRowsItShows() {
        // The values are computed on request, since 20000 x 16384 doubles would take about 2.6 GB.
        FunctionSource source(20000, 16384, false, [](int x, int y) { return double((x / 100 + y / 100) % 2); });
        const ui::Picture picture = ui::rasterPreview(source);
        // 20000 needs a factor of 10 to fit 2048.
        QCOMPARE(picture.image.size(), QSize(2000, 1639));
        // 16384 rows make 1638 blocks of 10 and one of 4. One read for each preview row, in
        // ascending order, means that no row is fetched again for the slopes of its neighbours.
        QCOMPARE(source.rowsRead.size(), std::size_t(1639));
        QVERIFY(std::is_sorted(source.rowsRead.begin(), source.rowsRead.end()));
        QCOMPARE(picture.size, QSize(20000, 16384));
    }

    void valuesWithoutSlopeShowAsPixelsWithoutData() {
        const double inf = std::numeric_limits<double>::infinity();
        const double values[] = {0, kNaN, inf, -inf, 5};
        // The function refers to the array above, which must outlive the source. The row is
        // ignored because there is only one.
        FunctionSource source(5, 1, false, [&](int x, int) { return values[x]; });
        const QImage image = ui::rasterPreview(source).image;
        for (int x = 1; x <= 3; ++x) {
            QCOMPARE(grey(image, x, 0), int(core::kNoDataGrey));
        }
        QCOMPARE(grey(image, 0, 0), 180); // its only neighbour has no data: flat
    }
};

// Supplies main() with the QApplication that widgets need. The .moc file has to follow because the
// Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(FrmMainRasterTest)
#include "frm_main_raster_test.moc"
