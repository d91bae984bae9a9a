// "Generate as…": what it asks the core to run, compared with the command line given the same
// choices, what it refuses, in the window's words, and its raster controls.
#include "ui/generate_as_dialog.h"

#include "cli/cli_options.h"
#include "core/error.h"
#include "tests/support/silent_observer.h"
#include "tests/ui/generate_as_hands.h"
#include "tests/ui/ui_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace uitest;
using ui::GenerateAsDialog;

namespace {

// The test image is written at this size and the dialog is told the same size, so the region cases
// and the box limits all follow from it. Changing it can turn an accepted region into a refused
// one.
constexpr int kImageWidth = 64;
constexpr int kImageHeight = 48;

// The window's values of a case and the same on the command line.
struct Base {
    const char* surface = "plane";
    // Must agree with surface by hand: the tables pair "plane" with 0, "cylinder" with 1 and
    // "sphere" with 2. The window gets this number and the command line gets the text, so a
    // mismatched row would compare two different surfaces.
    int surfType = 0;
    int u = 1000;
    int v = 1000;
    int r = 100;
};

using Setup = void (*)(GenerateAsDialog&, const QString& folder);

// States one set of choices twice: setup makes them in the window, flags makes them on the command
// line. Whoever changes one must change the other, because the tests compare the two outcomes.
struct Case {
    const char* name;
    Base base;
    bool raster;
    // A plain function pointer, so the lambdas in the tables cannot capture. That is why the
    // folder, known only at run time, comes in as an argument.
    Setup setup;
    std::vector<std::string> flags; // "DIR" stands for the case's folder
    const char* focus = "";         // refused cases: the control that takes the focus, if any
};

} // namespace

// Drives the dialog without a user: a case fills in the controls, accept() is called directly, and
// params() or the "problem" label is read back. The expected values come from the real parser or a
// real run, not from copies of their texts kept here.
class GenerateAsDialogTest : public QObject {
    Q_OBJECT

private:
    // The folder with the image, the settings files and the typed output names. QTemporaryDir
    // deletes it with the test object.
    QTemporaryDir m_dir;
    QString m_image;

    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    // Builds what the dialog opens with. The file is the BMP even when raster is true, so that
    // flag alone decides which kind of image the dialog believes it has. drawnRegion stays unset;
    // tests that need one add it afterwards.
    ui::GenerateAsInput input(const Base& base, bool raster) const {
        ui::GenerateAsInput in;
        in.base.FileName = m_image.toStdString();
        in.base.SurfType = base.surfType;
        in.base.U = base.u;
        in.base.V = base.v;
        in.base.R = base.r;
        in.raster = raster;
        in.imageSize = QSize(kImageWidth, kImageHeight);
        return in;
    }

    // What parsing the command line for the same choices says: its params or its message.
    cli::ParseResult commandLine(const Case& c) const {
        std::vector<std::string> args = {"terrafold-cli",          "--surface", c.base.surface,           "--u",
                                         std::to_string(c.base.u), "--v",       std::to_string(c.base.v), "--radius",
                                         std::to_string(c.base.r)};
        // Taken by value on purpose: the folder is put into the copy, and the shared table keeps
        // its "DIR". For example "DIR/tile.stl" becomes the temporary folder followed by
        // "/tile.stl". Only the first "DIR" of a flag is replaced.
        for (std::string flag : c.flags) {
            if (const auto at = flag.find("DIR"); at != std::string::npos) {
                flag.replace(at, 3, m_dir.path().toStdString());
            }
            args.push_back(flag);
        }
        args.push_back(m_image.toStdString());
        // Filled only once args is complete. A later push_back could move the strings and leave
        // these pointers dangling.
        std::vector<const char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(arg.c_str());
        }
        return cli::parseOptions(static_cast<int>(argv.size()), argv.data());
    }

    // Deletes the file a previous row left, so no remembered choice leaks from one row into the
    // next. The dialog takes the settings by reference, so callers declare this pointer before the
    // dialog, which makes it outlive the dialog.
    std::unique_ptr<QSettings> freshSettings(const char* name) const {
        QFile::remove(path(name));
        return std::make_unique<QSettings>(path(name), QSettings::IniFormat);
    }

    static const std::vector<Case>& acceptedCases();
    static const std::vector<Case>& refusedCases();

private slots:
    // QtTest runs this before any test and skips them all if it fails, so the others can rely on
    // the image being on disk.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_image = path("hill.bmp");
        uitest::writeBmp(m_image, kImageWidth, kImageHeight);
    }

    void acceptedChoicesRunAsTheCommandLineWould_data() {
        // Rows carry an index because QFETCH needs a type known to Qt's meta-type system, which
        // Case is not. The row's name is what a failure report shows.
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < acceptedCases().size(); ++i) {
            QTest::newRow(acceptedCases()[i].name) << static_cast<int>(i);
        }
    }
    void acceptedChoicesRunAsTheCommandLineWould() {
        QFETCH(int, index);
        const Case& c = acceptedCases()[static_cast<std::size_t>(index)];
        const auto settings = freshSettings("accepted.ini");
        GenerateAsDialog dialog(input(c.base, c.raster), *settings);
        c.setup(dialog, m_dir.path());
        dialog.accept();
        // When a case is refused by mistake, the failure prints the dialog's own explanation
        // instead of just a wrong result code.
        QVERIFY2(dialog.result() == QDialog::Accepted, qPrintable(child<QLabel>(dialog, "problem")->text()));

        const cli::ParseResult parsed = commandLine(c);
        QVERIFY2(parsed.options.has_value(), parsed.err.c_str());
        core::GenerationParams expected = parsed.options->params;
        // Puts the image name in the form input() used, so the comparison below checks that the
        // dialog passes the name through unchanged.
        expected.FileName = m_image.toStdString();
        const core::GenerationParams got = dialog.params();
        QCOMPARE(got.FileName, expected.FileName);
        QCOMPARE(got.SurfType, expected.SurfType);
        QCOMPARE(got.U, expected.U);
        QCOMPARE(got.V, expected.V);
        // Neither input() nor any case sets the heights, so these two lines hold the dialog to the
        // command line's defaults.
        QCOMPARE(got.Hmin, expected.Hmin);
        QCOMPARE(got.Hmax, expected.Hmax);
        QCOMPARE(got.R, expected.R);
        // Compares the resolved paths, since the two sides may be given the name differently: one
        // row types "bare.stl" in the window and passes "DIR/bare.stl" as a flag, and both must
        // end at the same file.
        QCOMPARE(core::outputPathOf(got), core::outputPathOf(expected));
        QCOMPARE(got.Mesh.format, expected.Mesh.format);
        QCOMPARE(got.Mesh.up, expected.Mesh.up);
        QCOMPARE(got.Mesh.normals, expected.Mesh.normals);
        QCOMPARE(got.Mesh.uv, expected.Mesh.uv);
        QCOMPARE(got.Mesh.texture, expected.Mesh.texture);
        QCOMPARE(got.Mesh.weld, expected.Mesh.weld);
        QCOMPARE(got.Mesh.solid, expected.Mesh.solid);
        QCOMPARE(got.Mesh.maxError, expected.Mesh.maxError);
        QCOMPARE(got.Mesh.maxTriangles, expected.Mesh.maxTriangles);
        QCOMPARE(got.Raster.band, expected.Raster.band);
        QCOMPARE(got.Raster.zScale, expected.Raster.zScale);
        QCOMPARE(got.Raster.noDataHoles, expected.Raster.noDataHoles);
        // A failed QCOMPARE leaves the function, so past this line both regions are set or both
        // are empty. The condition below then only skips the empty pair, which must not be
        // dereferenced.
        QCOMPARE(got.Raster.region.has_value(), expected.Raster.region.has_value());
        if (got.Raster.region && expected.Raster.region) {
            QCOMPARE(got.Raster.region->x, expected.Raster.region->x);
            QCOMPARE(got.Raster.region->y, expected.Raster.region->y);
            QCOMPARE(got.Raster.region->width, expected.Raster.region->width);
            QCOMPARE(got.Raster.region->height, expected.Raster.region->height);
        }
    }

    void refusedChoicesSayWhyInTheWindowsWords_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < refusedCases().size(); ++i) {
            QTest::newRow(refusedCases()[i].name) << static_cast<int>(i);
        }
    }
    void refusedChoicesSayWhyInTheWindowsWords() {
        QFETCH(int, index);
        const Case& c = refusedCases()[static_cast<std::size_t>(index)];
        const auto settings = freshSettings("refused.ini");
        GenerateAsDialog dialog(input(c.base, c.raster), *settings);
        dialog.show();
        // Keyboard focus exists only in an active window; without this wait the focus check at the
        // end would depend on timing.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        c.setup(dialog, m_dir.path());
        // Gives the focus a known start. After the refusal it must have moved to the case's
        // control, or still be here if the case names none.
        child<QAbstractButton>(dialog, "browse")->setFocus();
        dialog.accept();

        // A dialog's result is Rejected from the start, so the next check alone would prove
        // little. Still being visible shows that accept() did not close the window.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), static_cast<int>(QDialog::Rejected));
        // The command line refuses the same choices; its sentence, with the flags put in the
        // window's words, is the dialog's.
        const cli::ParseResult parsed = commandLine(c);
        QCOMPARE(parsed.exitCode, 2);
        // Drops everything up to the first ": " and everything from the first line break on:
        // "name: text\nmore" becomes "text". Without a line break the whole rest is kept.
        std::string sentence = parsed.err.substr(parsed.err.find(": ") + 2);
        sentence = sentence.substr(0, sentence.find('\n'));
        // The order matters: "--up" has to be replaced before "--u", which is its beginning. The
        // other way round "--up" would turn into "U valuep".
        const std::pair<const char*, const char*> words[] = {
            {"--nodata hole", "Holes at pixels without data"},
            {"--max-triangles", "Maximum triangles"},
            {"--max-error", "Maximum error"},
            {"--solid", "Solid thickness"},
            {"--weld", "Weld"},
            {"--radius", "Radius"},
            {"--up", "Up axis"},
            {"--u", "U value"},
            {"--v", "V value"},
        };
        for (const auto& [flag, word] : words) {
            // Replaces every occurrence, searching from the start each time. This ends because no
            // replacement text contains a flag; keep it so when adding a pair.
            for (auto at = sentence.find(flag); at != std::string::npos; at = sentence.find(flag)) {
                sentence.replace(at, std::string(flag).size(), word);
            }
        }
        const QLabel* problem = child<QLabel>(dialog, "problem");
        QVERIFY(problem->isVisible());
        QCOMPARE(problem->text(), QString::fromStdString(sentence));
        // The comparison above would still pass if a flag missing from the table stood in both
        // texts; this check catches it.
        QVERIFY(!problem->text().contains(QStringLiteral("--")));
        QVERIFY(!problem->text().contains(QLatin1Char('{')));
        QCOMPARE(problem->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        const QWidget* focused = QApplication::focusWidget();
        // With nothing focused the name is empty and the check fails. An empty c.focus means
        // "browse", as for the cylinder of 400 degrees, whose refused value comes from its Base
        // and not from a control of this dialog.
        QCOMPARE(focused ? focused->objectName() : QString(), QLatin1String(*c.focus ? c.focus : "browse"));
        // Nothing refused is remembered.
        QVERIFY(settings->allKeys().isEmpty());
    }

    void regionOutsideTheImageIsRefusedInTheRunsWords() {
        const Base plane;
        // Only the right edge is out: 40 + 30 = 70 exceeds the width of 64, while 8 + 10 = 18 fits
        // the height of 48. Each number alone is within its box's maximum, so it is the sum that
        // has to be refused.
        const core::RasterRegion outside{40, 8, 30, 10};
        core::GenerationParams run = input(plane, false).base;
        run.Raster.region = outside;
        run.OutputPath = path("outside.obj").toStdString();
        std::string runSays;
        try {
            core::RunProgress progress;
            testsupport::SilentObserver observer;
            core::runGeneration(run, progress, observer);
        } catch (const core::Error& error) {
            runSays = error.what();
        }
        // If the run had not thrown, the text would be empty; stopping here keeps the dialog from
        // being compared with nothing.
        QVERIFY(!runSays.empty());

        ui::GenerateAsInput in = input(plane, false);
        // The region reaches the dialog as one drawn on the image, so no box has to be typed into.
        in.drawnRegion = outside;
        const auto settings = freshSettings("region.ini");
        GenerateAsDialog dialog(in, *settings);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.accept();
        QCOMPARE(dialog.result(), static_cast<int>(QDialog::Rejected));
        QCOMPARE(child<QLabel>(dialog, "problem")->text(), QString::fromStdString(runSays));
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(dialog, "regionX"));
    }

    void everyMnemonicLeadsToOneControl() {
        const auto settings = freshSettings("keys.ini");
        const GenerateAsDialog dialog(input(Base{}, true), *settings);
        // The letter after '&' of every text that has one, with the texts that use it.
        QMap<QChar, QStringList> owners;
        // Looks at the first '&' only and gives nothing if it is missing or ends the text. Lower
        // case makes "&S" and "&s" the same key, as they are on the keyboard.
        const auto mnemonic = [](const QString& text) {
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            return at >= 0 && at + 1 < text.size() ? std::optional<QChar>(text[at + 1].toLower()) : std::nullopt;
        };
        for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            if (const auto key = mnemonic(button->text())) {
                owners[*key] << button->text();
            }
        }
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (const auto key = mnemonic(label->text())) {
                owners[*key] << label->text();
                // A label cannot take the focus itself; its mnemonic works only by passing it to a
                // buddy.
                QVERIFY2(label->buddy() != nullptr, qPrintable(label->text()));
            }
        }
        for (const QStringList& texts : owners) {
            // Two owners would make the key ambiguous, so the failure names all the texts that
            // share it.
            QVERIFY2(texts.size() == 1, qPrintable(texts.join(QStringLiteral(" and "))));
        }
        // Keeps the test from passing on an empty map, as it would if the texts lost their '&'.
        QVERIFY(owners.size() >= 10);
    }

    // A GLB shows Y up; the next format gets the user's own axis back, and only that is remembered.
    void theAxisAGlbForcesIsNotTheUsersChoice() {
        for (const int own : {kUpZ, kUpY}) {
            const auto settings = freshSettings("axis.ini");
            {
                // The enclosing braces destroy this dialog before the next one opens, so what the
                // second shows can come only from the settings.
                GenerateAsDialog dialog(input(Base{}, false), *settings);
                type(dialog, path("first.stl"));
                // Picked while the name is an STL, so it counts as the user's own choice. With Z
                // the later GLB overrides it; with Y the box shows the same axis throughout, and
                // that must be remembered too.
                pick(dialog, "up", own);
                type(dialog, path("terrain.glb"));
                QCOMPARE(child<QComboBox>(dialog, "up")->currentIndex(), kUpY);
                QCOMPARE(dialog.params().Mesh.up, core::UpAxis::Y);
                type(dialog, path("tile.stl"));
                QCOMPARE(child<QComboBox>(dialog, "up")->currentIndex(), own);
                type(dialog, path("again.glb"));
                // Accepted while the box shows Y. For an own axis of Z, this is where storing the
                // displayed value instead of the chosen one would show up.
                dialog.accept();
                QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
            }
            // Remembered with the GLB as the last format: the dialog opens at Y for it, and an STL is
            // the user's axis again.
            GenerateAsDialog reopened(input(Base{}, false), *settings);
            QCOMPARE(child<QComboBox>(reopened, "up")->currentIndex(), kUpY);
            type(reopened, path("tile.stl"));
            QCOMPARE(child<QComboBox>(reopened, "up")->currentIndex(), own);
            QCOMPARE(reopened.params().Mesh.up, own == kUpY ? core::UpAxis::Y : core::UpAxis::Z);
        }
    }

    void rasterOnlyControlsAreOffForABmp() {
        const char* const rasterOnly[] = {"band", "noData"};
        const char* const everyImage[] = {"heightScaleOn", "wholeImage"};
        for (const bool raster : {false, true}) {
            const auto settings = freshSettings("bmp.ini");
            GenerateAsDialog dialog(input(Base{}, raster), *settings);
            for (const char* name : rasterOnly) {
                // Expects exactly the value of raster: off in the first round, on in the second.
                // The controls in the other list must be on in both.
                QCOMPARE(child<QWidget>(dialog, name)->isEnabled(), raster);
            }
            for (const char* name : everyImage) {
                QVERIFY(child<QWidget>(dialog, name)->isEnabled());
            }
        }
    }

    void theDrawnRegionFillsTheBoxesWithinTheImage() {
        ui::GenerateAsInput in = input(Base{}, true);
        in.drawnRegion = core::RasterRegion{3, 5, 20, 11};
        const auto settings = freshSettings("drawn.ini");
        GenerateAsDialog drawn(in, *settings);
        QVERIFY(!child<QCheckBox>(drawn, "wholeImage")->isChecked());
        // The corner boxes stop two short of the image size, 62 and 46, so a region starting at
        // the limit still has two columns or rows: 62 and 63 of a width of 64. The size boxes go
        // up to the full image.
        const struct {
            const char* name;
            int value, maximum;
        } boxes[] = {{"regionX", 3, kImageWidth - 2},
                     {"regionY", 5, kImageHeight - 2},
                     {"regionWidth", 20, kImageWidth},
                     {"regionHeight", 11, kImageHeight}};
        for (const auto& b : boxes) {
            QCOMPARE(child<QSpinBox>(drawn, b.name)->value(), b.value);
            QCOMPARE(child<QSpinBox>(drawn, b.name)->maximum(), b.maximum);
        }
        // The same settings serve again, and the first dialog was never accepted, so its region
        // must not reappear. An unset region in the params stands for the whole image.
        in.drawnRegion.reset();
        GenerateAsDialog whole(in, *settings);
        QVERIFY(child<QCheckBox>(whole, "wholeImage")->isChecked());
        QVERIFY(!whole.params().Raster.region.has_value());
    }
};

const std::vector<Case>& GenerateAsDialogTest::acceptedCases() {
    // Built on the first call and kept until the program ends, so the references and row names
    // handed out stay valid. An empty Base means the plane with its default values, and empty
    // flags add nothing to them.
    static const std::vector<Case> cases = {
        {"defaults", {}, false, [](GenerateAsDialog&, const QString&) {}, {}},
        {"stl solid with normals",
         {},
         false,
         [](GenerateAsDialog& d, const QString& dir) {
             type(d, dir + QStringLiteral("/tile.stl"));
             check(d, "normals");
             check(d, "solid");
             number(d, "thickness", 2.5);
         },
         {"--output", "DIR/tile.stl", "--normals", "--solid", "2.5"}},
        {"glb within an error",
         {},
         false,
         [](GenerateAsDialog& d, const QString& dir) {
             // No axis is picked: the .glb name alone has to switch the window to Y, which the
             // flags spell out as "--up y".
             type(d, dir + QStringLiteral("/terrain.glb"));
             check(d, "uv");
             check(d, "withinError");
             number(d, "maxError", 0.1);
         },
         {"--output", "DIR/terrain.glb", "--uv", "--max-error", "0.1", "--up", "y"}},
        {"ply y up within a budget",
         {},
         false,
         [](GenerateAsDialog& d, const QString& dir) {
             // The capital extension checks that the format is recognised whatever the case, and
             // that the name keeps its spelling.
             type(d, dir + QStringLiteral("/budget.PLY"));
             pick(d, "up", 1);
             check(d, "atMostTriangles");
             number(d, "maxTriangles", 5000);
         },
         {"--output", "DIR/budget.PLY", "--up", "y", "--max-triangles", "5000"}},
        {"welded hollow globe",
         {"sphere", 2, 360, 180, 6371},
         false,
         [](GenerateAsDialog& d, const QString&) {
             check(d, "weld");
             check(d, "solid");
             number(d, "thickness", 20);
         },
         {"--weld", "--solid", "20"}},
        {"a name without extension takes the last format",
         {},
         false,
         [](GenerateAsDialog& d, const QString& dir) {
             // The first name is there only to set the format; the second has no extension and has
             // to end up as mesh.ply.
             type(d, dir + QStringLiteral("/first.ply"));
             type(d, dir + QStringLiteral("/mesh"));
         },
         {"--output", "DIR/mesh.ply"}},
        {"a bare name goes beside the image",
         {},
         false,
         [](GenerateAsDialog& d, const QString&) { type(d, QStringLiteral("bare.stl")); },
         {"--output", "DIR/bare.stl"}},
        {"raster band, scale, holes and region",
         {},
         true,
         [](GenerateAsDialog& d, const QString&) {
             number(d, "band", 2);
             check(d, "heightScaleOn");
             number(d, "heightScale", 0.5);
             pick(d, "noData", kHoles);
             // The order is x, y, width, height, as in the flag. 4 + 20 = 24 and 6 + 10 = 16 both
             // lie within 64 by 48.
             region(d, 4, 6, 20, 10);
         },
         {"--band", "2", "--z-scale", "0.5", "--nodata", "hole", "--region", "4,6,20,10"}},
        {"a bmp takes scale and region but no band or holes",
         {},
         false,
         [](GenerateAsDialog& d, const QString&) {
             // Band and holes are set although this input is no raster. The flags leave them out,
             // so the params must come back with the defaults for both. The scale of -2 shows that
             // negative values are accepted.
             number(d, "band", 3);
             pick(d, "noData", kHoles);
             check(d, "heightScaleOn");
             number(d, "heightScale", -2);
             region(d, 0, 0, 10, 12);
         },
         {"--z-scale", "-2", "--region", "0,0,10,12"}},
    };
    return cases;
}

const std::vector<Case>& GenerateAsDialogTest::refusedCases() {
    static const std::vector<Case> cases = {
        {"solid 0 thick",
         {},
         false,
         [](GenerateAsDialog& d, const QString&) {
             check(d, "solid");
             number(d, "thickness", 0);
         },
         {"--solid", "0"},
         "thickness"},
        {"glb with z up",
         {},
         false,
         [](GenerateAsDialog& d, const QString& dir) {
             // The name comes first because typing a .glb sets the axis to Y; a Z picked earlier
             // would be overridden and nothing would be left to refuse.
             type(d, dir + QStringLiteral("/z.glb"));
             pick(d, "up", kUpZ);
         },
         {"--output", "DIR/z.glb", "--up", "z"},
         "up"},
        {"no error allowed",
         {},
         false,
         [](GenerateAsDialog& d, const QString&) {
             check(d, "withinError");
             number(d, "maxError", 0);
         },
         {"--max-error", "0"},
         "maxError"},
        {"a budget of one triangle",
         {},
         false,
         [](GenerateAsDialog& d, const QString&) {
             check(d, "atMostTriangles");
             number(d, "maxTriangles", 1);
         },
         {"--max-triangles", "1"},
         "maxTriangles"},
        {"weld on a plane",
         {},
         false,
         [](GenerateAsDialog& d, const QString&) { check(d, "weld"); },
         {"--weld"},
         "weld"},
        {"holes in a solid",
         {},
         true,
         [](GenerateAsDialog& d, const QString&) {
             // Holes and a solid are each accepted in other rows; only together are they refused.
             // The focus goes to the holes, not to the thickness, though that was set last.
             pick(d, "noData", kHoles);
             check(d, "solid");
             number(d, "thickness", 1);
         },
         {"--nodata", "hole", "--solid", "1"},
         "noData"},
        {"holes in a simplified mesh",
         {},
         true,
         [](GenerateAsDialog& d, const QString&) {
             pick(d, "noData", kHoles);
             check(d, "withinError");
             number(d, "maxError", 1);
         },
         {"--nodata", "hole", "--max-error", "1"},
         "noData"},
        {"a solid through the axis",
         {"sphere", 2, 360, 90, 100},
         false,
         [](GenerateAsDialog& d, const QString&) {
             // Measured against the radius: 200 inward from 100 passes the centre, whereas the
             // accepted globe takes 20 from 6371.
             check(d, "solid");
             number(d, "thickness", 200);
         },
         {"--solid", "200"},
         "thickness"},
        // The window's own values are changed in the window: the focus stays where it was.
        {"a cylinder beyond a full turn",
         {"cylinder", 1, 400, 1000, 100},
         false,
         [](GenerateAsDialog&, const QString&) {},
         {}},
    };
    return cases;
}

// Creates the QApplication that widgets need before running the tests. The .moc include follows
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(GenerateAsDialogTest)
#include "generate_as_dialog_test.moc"
