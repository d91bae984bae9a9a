// "Generate as…": the output file, its format and the save dialog, and the files it refuses.
#include "ui/generate_as_dialog.h"

#include "tests/ui/generate_as_hands.h"
#include "tests/ui/ui_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <optional>

using namespace uitest;
using ui::GenerateAsDialog;

// Drives GenerateAsDialog over files in a temporary folder and compares the path, format, note and
// messages it gives back. The image is written once, while each test gets fresh settings; a dialog
// is a local of its test, so it is gone before cleanup() deletes the settings it was given.
// Browsing is tested twice: with chooseOutput replaced by a lambda, and through the real
// QFileDialog, worked by a timer.
class GenerateAsOutputTest : public QObject {
    Q_OBJECT

private:
    // Removed with all its files when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_image;
    // Lives for one test: made in init(), deleted in cleanup().
    QSettings* m_settings = nullptr;

    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    ui::GenerateAsInput input() const {
        ui::GenerateAsInput in;
        in.base.FileName = m_image.toStdString();
        // The same size as the BMP that initTestCase() writes.
        in.imageSize = QSize(16, 16);
        return in;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_image = path("hill.bmp");
        uitest::writeBmp(m_image, 16, 16);
    }
    // Every test starts from no remembered choices.
    void init() {
        // Deleting the previous QSettings wrote its pending changes to this file, so the file must
        // go before a new QSettings reads it.
        QFile::remove(path("choices.ini"));
        m_settings = new QSettings(path("choices.ini"), QSettings::IniFormat, this);
    }
    // Deleting a child also takes it off its parent's list, so the test object does not delete it
    // a second time.
    void cleanup() { delete m_settings; }

    // Each case types one path and accepts. The dialog must stay unaccepted, show the reason and
    // put the focus back on the path.
    void unusableOutputFilesAreRefused() {
        // An image whose name ends as a mesh's does: the output may then name the image itself.
        const QString meshNamedImage = path("named.stl");
        uitest::writeBmp(meshNamedImage, 8, 8);
        // The folder must exist so that sub/../named.stl leads to the image on the disk.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sub")));
        // The name already ends in .obj, so no extension is added and the typed path names the
        // folder itself.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder.obj")));
        // The messages quote the path as it was typed: the last case keeps its sub/.. although it
        // is compared as the image.
        const struct {
            const char* name;
            QString typed;
            QString says;
        } cases[] = {
            {"empty", QStringLiteral("  "), QStringLiteral("Choose the output file")},
            {"missing folder", path("nowhere/mesh.obj"),
             QStringLiteral("The folder %1 does not exist").arg(path("nowhere"))},
            {"a folder", path("folder.obj"),
             QStringLiteral("%1 is a folder: name a file in it").arg(path("folder.obj"))},
            {"the image", meshNamedImage,
             QStringLiteral("The output file %1 is the image itself: choose another name").arg(meshNamedImage)},
            {"the image through ..", path("sub/../named.stl"),
             QStringLiteral("The output file %1 is the image itself: choose another name")
                 .arg(path("sub/../named.stl"))},
        };
        for (const auto& c : cases) {
            ui::GenerateAsInput in = input();
            // Replaces hill.bmp from input(), since only an image with a mesh extension can be
            // named by an output path that is left unchanged.
            in.base.FileName = meshNamedImage.toStdString();
            GenerateAsDialog dialog(in, *m_settings);
            dialog.show();
            // QApplication::focusWidget() is null unless one of the program's windows is active,
            // so the focus check below depends on this wait.
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            type(dialog, c.typed);
            dialog.accept();
            // A dialog's result starts as Rejected, so this holds only while accept() has refused
            // to finish.
            QVERIFY2(dialog.result() == QDialog::Rejected, c.name);
            QCOMPARE(child<QLabel>(dialog, "problem")->text(), c.says);
            QVERIFY2(QApplication::focusWidget() == child<QWidget>(dialog, "outputPath"), c.name);
        }
    }

    // One dialog takes all the steps in turn, because the format of a name without an extension
    // depends on the names typed before it.
    void theFormatFollowsTheExtension() {
        GenerateAsDialog dialog(input(), *m_settings);
        // Before anything is typed, the output is the image's own path with .obj in place of .bmp.
        QCOMPARE(dialog.outputPath(), path("hill.obj"));
        // The order of the rows matters: "a" becomes a.glb only because a.glb came just before it.
        // The extension is read without regard to case (a.STL), and only the last one counts
        // (a.obj.txt).
        const struct {
            QString typed;
            core::MeshFormat format;
            QString written;
            const char* note;
        } steps[] = {
            {path("a.STL"), core::MeshFormat::Stl, path("a.STL"), "Format: binary STL"},
            {path("a.ply"), core::MeshFormat::Ply, path("a.ply"), "Format: binary PLY"},
            {path("a.glb"), core::MeshFormat::Glb, path("a.glb"), "Format: glTF binary (GLB)"},
            // A name without a mesh extension keeps the last format named and gets its extension.
            {path("a"), core::MeshFormat::Glb, path("a.glb"), "No mesh extension: .glb is added (glTF binary (GLB))"},
            {path("a.obj.txt"), core::MeshFormat::Glb, path("a.obj.txt.glb"),
             "No mesh extension: .glb is added (glTF binary (GLB))"},
            {path("a.obj"), core::MeshFormat::Obj, path("a.obj"), "Format: Wavefront OBJ text"},
        };
        for (const auto& step : steps) {
            type(dialog, step.typed);
            QCOMPARE(dialog.params().Mesh.format, step.format);
            QCOMPARE(dialog.outputPath(), step.written);
            QCOMPARE(child<QLabel>(dialog, "formatNote")->text(), QLatin1String(step.note));
        }
        // A GLB turns the up axis to Y, which the core requires of it.
        pick(dialog, "up", kUpZ);
        type(dialog, path("b.glb"));
        QCOMPARE(dialog.params().Mesh.up, core::UpAxis::Y);
    }

    void browseOffersTheFourFormats() {
        GenerateAsDialog dialog(input(), *m_settings);
        type(dialog, path("start.ply"));
        QString suggested;
        QString filter;
        // Declared optional so that the lambda returns an optional too, with an empty one standing
        // for a cancelled dialog.
        std::optional<QString> answer = path("picked.glb");
        // Holds the locals by reference, so changing answer between two clicks changes what the
        // next one returns.
        dialog.chooseOutput = [&](const QString& s, const QString& f) {
            suggested = s;
            filter = f;
            return answer;
        };
        child<QPushButton>(dialog, "browse")->click();
        QCOMPARE(suggested, path("start.ply"));
        QCOMPARE(filter, QStringLiteral("Wavefront OBJ text (*.obj);;binary STL (*.stl);;binary PLY (*.ply);;"
                                        "glTF binary (GLB) (*.glb)"));
        QCOMPARE(dialog.outputPath(), path("picked.glb"));
        QCOMPARE(dialog.params().Mesh.format, core::MeshFormat::Glb);
        answer.reset(); // cancelled
        child<QPushButton>(dialog, "browse")->click();
        // Cancelling leaves the path from the first click.
        QCOMPARE(dialog.outputPath(), path("picked.glb"));
    }

    void theSaveDialogAddsTheFiltersExtensionAndAsksBeforeReplacing() {
        uitest::writeFile(path("kept.ply"), "old");
        GenerateAsDialog dialog(input(), *m_settings);
        type(dialog, path("start.stl"));
        QStringList filters;
        QString asked;
        // The click below does not return until the save dialog closes, so the timer does the
        // user's part from inside that dialog's event loop.
        QTimer driver;
        // 0 waits for the save dialog, 1 for the question about replacing, and 2 is done. Without
        // it, later ticks would fill in the same dialog again.
        int step = 0;
        connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* save = qobject_cast<QFileDialog*>(modal); save != nullptr && step == 0) {
                filters = save->nameFilters();
                // The user picks the PLY filter and types a name without an extension.
                auto* types = save->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                // Index 2 is PLY in the order OBJ, STL, PLY, GLB. setCurrentIndex() does not emit
                // the activated signals that a user's choice does, so they are emitted by hand.
                types->setCurrentIndex(2);
                emit types->activated(2);
                emit types->textActivated(types->itemText(2));
                save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("kept"));
                step = 1;
                // Queued so that this callback returns first: accept() asks its question in a
                // nested event loop, and the timer has to tick again to answer it.
                QMetaObject::invokeMethod(save, "accept", Qt::QueuedConnection);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && step == 1) {
                asked = box->text();
                step = 2;
                box->button(QMessageBox::Yes)->click();
            }
        });
        driver.start(20);
        child<QPushButton>(dialog, "browse")->click();
        driver.stop();
        QCOMPARE(filters, ui::meshFileFilters());
        QCOMPARE(filters.size(), 4);
        // The question names kept.ply, though only "kept" was typed: the extension is added before
        // the dialog looks for an existing file.
        QVERIFY2(asked.contains(QStringLiteral("kept.ply")), qPrintable(asked));
        QCOMPARE(dialog.outputPath(), path("kept.ply"));
    }

    // Whether the folder can be written is passed in, so the paths need not exist. With /data/maps
    // closed to writing and /srv/meshes used last, hill.bmp as GLB gives /srv/meshes/hill.glb.
    void aFolderThatCannotBeWrittenGivesWayToTheLastOutputFolder() {
        const struct {
            bool writable;
            const char* lastFolder;
            const char* suggested;
        } cases[] = {
            {true, "/srv/meshes", "/data/maps/hill.glb"},
            {false, "/srv/meshes", "/srv/meshes/hill.glb"},
            {false, "", "/data/maps/hill.glb"},
        };
        for (const auto& c : cases) {
            QCOMPARE(ui::suggestedOutputPath(QStringLiteral("/data/maps/hill.bmp"), core::MeshFormat::Glb,
                                             QLatin1String(c.lastFolder), c.writable),
                     QLatin1String(c.suggested));
        }
    }
};

QTEST_MAIN(GenerateAsOutputTest)
#include "generate_as_output_test.moc"
