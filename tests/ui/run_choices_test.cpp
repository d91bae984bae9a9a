// The remembered choices of "Generate as…": from one session's dialog to the next one's, and what
// a damaged settings file gives.
#include "ui/run_choices.h"

#include "tests/ui/generate_as_hands.h"
#include "ui/generate_as_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace uitest;
using ui::GenerateAsDialog;
using ui::RunChoices;

namespace {

// Every remembered control of the dialog; each session below differs from the one before.
struct DialogState {
    const char* output; // the file chosen, in the test's folder
    bool normals, uv, weld;
    // An index into the dialog's "up" list, not a core::UpAxis.
    int up;
    bool solid;
    double thickness;
    const char* simplification; // the radio button chosen
    double maxError;
    int maxTriangles;
    int band;
    bool heightScaleOn;
    double heightScale;
    int noData;
};

// The doubles are all exact in binary, so nothing is lost in the table itself. A heightScale of
// 0.125 comes back only if its box and the settings file keep three decimals.
constexpr DialogState kSessions[] = {
    {"first.ply", true, false, true, kUpY, true, 3.25, "atMostTriangles", 0.75, 7000, 4, true, 0.125, 0},
    {"second.stl", false, true, false, kUpZ, false, 0.5, "withinError", 2.5, 123, 0, false, -3, 0},
    // Holes go with neither a solid nor a simplified mesh.
    {"third.obj", true, true, false, kUpY, false, 7, "everyPixel", 0.5, 99, 2, true, 1.5, kHoles},
};

// A full turn of a cylinder, where welding and a solid both apply.
ui::GenerateAsInput rasterInput(const QString& image) {
    // The size is given here by hand, since the image file of these tests holds no picture to read
    // it from.
    ui::GenerateAsInput in;
    in.base.FileName = image.toStdString();
    in.base.SurfType = core::Cylinder;
    in.base.U = 360;
    in.raster = true;
    in.imageSize = QSize(64, 48);
    return in;
}

void apply(GenerateAsDialog& d, const DialogState& s, const QString& folder) {
    type(d, QDir(folder).filePath(QLatin1String(s.output)));
    check(d, "normals", s.normals);
    check(d, "uv", s.uv);
    check(d, "weld", s.weld);
    pick(d, "up", s.up);
    check(d, "solid", s.solid);
    number(d, "thickness", s.thickness);
    // Without a value, check() presses the radio button whose object name is the string, so the
    // names in kSessions must match those in the dialog.
    check(d, s.simplification);
    number(d, "maxError", s.maxError);
    number(d, "maxTriangles", s.maxTriangles);
    number(d, "band", s.band);
    check(d, "heightScaleOn", s.heightScaleOn);
    number(d, "heightScale", s.heightScale);
    pick(d, "noData", s.noData);
}

} // namespace

// The tests share one temporary folder and the image that initTestCase() puts there. Each test
// uses settings files of its own in that folder, so neither depends on what the other stored.
class RunChoicesTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    // Counts the files loadText() has written, to name them stored1.ini, stored2.ini and so on.
    int m_files = 0;

    // Each text in a file of its own: Qt keeps a file it has read and reads it again only when
    // its size or time changed, which two texts of one length written within a second may not show.
    RunChoices loadText(const QByteArray& ini) {
        m_stored = path("stored") + QString::number(++m_files) + QStringLiteral(".ini");
        QFile file(m_stored);
        // QVERIFY returns without a value, so it cannot be used in a function that returns
        // RunChoices; a failed or short write ends the whole run instead.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(ini) != ini.size()) {
            qFatal("cannot write the settings file");
        }
        // Closed first, so that no bytes are still buffered when QSettings opens the file by its
        // path.
        file.close();
        QSettings settings(m_stored, QSettings::IniFormat);
        return ui::loadRunChoices(settings);
    }
    // The file of the last loadText() call. The damaged values test opens a dialog on it, so no
    // other loadText() may come between that call and the dialog.
    QString m_stored;

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QFile image(path("hill.tif"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        // Only the signature of a little-endian TIFF. The length is given because the text holds a
        // zero byte: written as a plain C string it would end after three bytes.
        QVERIFY(image.write("II*\0", 4) == 4);
    }

    void theNextSessionShowsTheChoicesOfTheLast() {
        const QString image = path("hill.tif");
        // The first session starts without stored choices; each later one starts from those of the
        // session before it and has to replace them.
        QFile::remove(path("session.ini"));
        for (const DialogState& session : kSessions) {
            {
                // The inner scope ends the session: the dialog is destroyed before the settings it
                // refers to, and QSettings writes any pending changes as it goes.
                QSettings settings(path("session.ini"), QSettings::IniFormat);
                GenerateAsDialog dialog(rasterInput(image), settings);
                apply(dialog, session, m_dir.path());
                dialog.accept();
                // accept() may leave the dialog unaccepted, so the result is checked and the text
                // of the "problem" label becomes the failure message.
                QVERIFY2(dialog.result() == QDialog::Accepted, qPrintable(child<QLabel>(dialog, "problem")->text()));
            }
            QSettings settings(path("session.ini"), QSettings::IniFormat);
            const GenerateAsDialog next(rasterInput(image), settings);
            QCOMPARE(child<QCheckBox>(next, "normals")->isChecked(), session.normals);
            QCOMPARE(child<QCheckBox>(next, "uv")->isChecked(), session.uv);
            QCOMPARE(child<QCheckBox>(next, "weld")->isChecked(), session.weld);
            QCOMPARE(child<QComboBox>(next, "up")->currentIndex(), session.up);
            QCOMPARE(child<QCheckBox>(next, "solid")->isChecked(), session.solid);
            QCOMPARE(child<QDoubleSpinBox>(next, "thickness")->value(), session.thickness);
            QVERIFY(child<QRadioButton>(next, session.simplification)->isChecked());
            QCOMPARE(child<QDoubleSpinBox>(next, "maxError")->value(), session.maxError);
            QCOMPARE(child<QSpinBox>(next, "maxTriangles")->value(), session.maxTriangles);
            QCOMPARE(child<QSpinBox>(next, "band")->value(), session.band);
            QCOMPARE(child<QCheckBox>(next, "heightScaleOn")->isChecked(), session.heightScaleOn);
            QCOMPARE(child<QDoubleSpinBox>(next, "heightScale")->value(), session.heightScale);
            QCOMPARE(child<QComboBox>(next, "noData")->currentIndex(), session.noData);
            // The image's folder can be written: the mesh goes beside it, in the last format.
            const QString suffix = QFileInfo(QLatin1String(session.output)).suffix();
            // Only the suffix comes from the last session, the name from the image: after
            // first.ply the next dialog proposes hill.ply.
            QCOMPARE(next.outputPath(), path("hill.") + suffix);
        }
    }

    void damagedValuesFallBackToTheDefaults() {
        using Apply = void (*)(RunChoices&);
        const QByteArray folder = m_dir.path().toUtf8();
        // Some cases sit on either side of a limit: band 65535 is taken and 65536 refused;
        // maxTriangles takes 2147483647, the largest 32-bit int, and refuses 99999999999, which
        // does not fit.
        const struct {
            QByteArray key, value;
            // Makes the one change that an accepted value should cause. The lambdas capture
            // nothing, so they convert to plain function pointers.
            Apply taken; // nullptr: the value is refused
        } cases[] = {
            {"format", "docx", nullptr},
            {"format", "glb", [](RunChoices& c) { c.format = core::MeshFormat::Glb; }},
            {"outputFolder", "/no/such/folder", nullptr},
            {"outputFolder", folder, nullptr}, // set below: the folder exists
            {"normals", "banana", nullptr},
            {"normals", "true", [](RunChoices& c) { c.normals = true; }},
            {"weld", "2", nullptr},
            {"up", "x", nullptr},
            {"up", "y", [](RunChoices& c) { c.up = core::UpAxis::Y; }},
            {"solid", "yes", nullptr},
            {"thickness", "-5", nullptr},
            {"thickness", "100000000", nullptr},
            {"thickness", "nan", nullptr},
            {"thickness", "2.5", [](RunChoices& c) { c.thickness = 2.5; }},
            {"simplification", "lots", nullptr},
            {"simplification", "max-triangles",
             [](RunChoices& c) { c.simplification = ui::Simplification::MaxTriangles; }},
            {"maxError", "inf", nullptr},
            {"maxError", "0.25", [](RunChoices& c) { c.maxError = 0.25; }},
            {"maxTriangles", "99999999999", nullptr},
            {"maxTriangles", "-3", nullptr},
            {"maxTriangles", "12.5", nullptr},
            {"maxTriangles", "2147483647", [](RunChoices& c) { c.maxTriangles = 2147483647; }},
            {"band", "65536", nullptr},
            {"band", "-1", nullptr},
            {"band", "65535", [](RunChoices& c) { c.band = 65535; }},
            {"heightScaleOn", "on", nullptr},
            {"heightScale", "1e300", nullptr},
            {"heightScale", "-0.5", [](RunChoices& c) { c.heightScale = -0.5; }},
            {"noData", "maybe", nullptr},
            {"noData", "holes", [](RunChoices& c) { c.noDataHoles = true; }},
        };
        // Gathers the refused values, to show that they do no harm together either.
        QByteArray everything = "[generateAs]\n";
        for (const auto& c : cases) {
            // Starts from the defaults and changes at most one field. Comparing the whole struct
            // then also shows that no other field was touched.
            RunChoices expected;
            if (c.taken != nullptr) {
                c.taken(expected);
            } else if (c.value == folder) {
                // A lambda without captures cannot reach m_dir, so this case is told apart by its
                // value and filled in here.
                expected.outputFolder = m_dir.path();
            } else {
                // Some keys come more than once, thickness three times for example. Whichever of
                // the lines counts, its value is a refused one.
                everything += c.key + '=' + c.value + '\n';
            }
            QVERIFY2(loadText("[generateAs]\n" + c.key + '=' + c.value + '\n') == expected,
                     (c.key + '=' + c.value).constData());
        }
        // This must stay the last load: the dialog below opens the file it leaves in m_stored.
        QVERIFY(loadText(everything) == RunChoices{});

        // A dialog opened on that file starts from the defaults.
        QSettings settings(m_stored, QSettings::IniFormat);
        const GenerateAsDialog dialog(rasterInput(path("hill.tif")), settings);
        // The folder is the one difference from the defaults: the file gives no usable one, and
        // the dialog proposes hill.obj in the image's own folder.
        QVERIFY(dialog.choices() == (RunChoices{.outputFolder = m_dir.path()}));
        QVERIFY(child<QRadioButton>(dialog, "everyPixel")->isChecked());
        QCOMPARE(dialog.outputPath(), path("hill.obj"));
    }
};

// Widgets need the QApplication that this main creates. The moc output is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(RunChoicesTest)
#include "run_choices_test.moc"
