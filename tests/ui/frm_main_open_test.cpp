// Tfrm_Main's "Open": the dialog's choice, the preview and its size, the load errors; "Generate" without a file.
#include "ui/frm_main.h"

#include "core/bitmap_proc.h"
#include "tests/support/bmp_builder.h"
#include "tests/ui/ui_test_support.h"
#include "ui/widgets/image_view.h"
#include "ui/widgets/int_spin_box.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using ui::Tfrm_Main;

class FrmMainOpenTest : public QObject {
    Q_OBJECT

private:
    // The user confirms path in the dialog after pressing "Open"; the preview is then read.
    static void choose(Tfrm_Main& form, const QString& path) { uitest::openAndWait(form, path); }

    QTemporaryDir m_dir;

private slots:
    void theDialogOpensWhereTheLastChoiceWas() {
        // The dialog as "Open" shows it, without running it: a modal dialog answered from a timer
        // races with its own show() on a busy machine.
        const QString path = m_dir.filePath(QStringLiteral("chosen.bmp"));
        uitest::writeBmp(path, 7, 2);
        Tfrm_Main form;
        const QFileDialog* first = form.prepareOpenDialog();
        QCOMPARE(first->objectName(), QStringLiteral("diag_OpenFile"));
        QCOMPARE(first->windowTitle(), QStringLiteral("Open file"));
        const QStringList filters = first->nameFilters();
        QCOMPARE(filters.size(), 3);
        QCOMPARE(filters[0], QStringLiteral("BMP Files (*.bmp)"));
        QCOMPARE(first->selectedNameFilter(), filters[0]);
        QVERIFY2(filters[1].startsWith(QStringLiteral("Elevation rasters (")), qPrintable(filters[1]));
        QCOMPARE(filters[2], QStringLiteral("All files (*)"));
        // The rasters' patterns match names as the desktop's dialog would, letter case included.
        const QStringList patterns = filters[1].section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(' '));
        const auto matched = [&patterns](const QString& name) {
            return std::any_of(patterns.begin(), patterns.end(), [&name](const QString& pattern) {
                const QRegularExpression wildcard(QRegularExpression::wildcardToRegularExpression(pattern));
                return wildcard.match(name).hasMatch();
            });
        };
        const struct {
            const char* name;
            bool offered;
        } names[] = {{"dem.tif", true},     {"DEM.TIF", true},      {"dem.tiff", true},   {"DEM.TIFF", true},
                     {"N45E006.hgt", true}, {"N45E006.HGT", true},  {"grid.asc", true},   {"GRID.ASC", true},
                     {"quad.dem", true},    {"QUAD.DEM", true},     {"survey.img", true}, {"mosaic.vrt", true},
                     {"heights.png", true}, {"HEIGHTS.PNG", true},  {"hill.bmp", false},  {"photo.jpg", false},
                     {"notes.txt", false},  {"dem.tif.aux", false}, {"demtif", false}};
        for (const auto& n : names) {
            QVERIFY2(matched(QLatin1String(n.name)) == n.offered, n.name);
        }
        QCOMPARE(first->fileMode(), QFileDialog::ExistingFile);
        choose(form, path);
        const QFileDialog* again = form.prepareOpenDialog();
        QCOMPARE(again, first);
        QCOMPARE(again->selectedFiles().value(0), path); // the last choice, filled in, in its folder
        QCOMPARE(again->directory().absolutePath(), QFileInfo(path).absolutePath());
        QCOMPARE(form.fileName(), path);
    }

    void aNameTypedInTheDialogLeavesNothingOfItBehind() {
        // The user types the file's name into the real dialog, picks nothing from the completion
        // list that pops up and presses Enter.
        const QString path = m_dir.filePath(QStringLiteral("typed.bmp"));
        uitest::writeBmp(path, 5, 4);
        Tfrm_Main form;
        form.show();
        // Active before "Open" is pressed: an activation of the window arriving later would take
        // the keyboard from the dialog.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        bool typed = false;
        QPointer<QFileSystemModel> reader; // the dialog's folder reader, as long as it lives
        QStringList read;                  // the folders it has read to their end
        const QObject readNotes;           // ends the note-taking with this test
        QTimer::singleShot(0, &form, [&] {
            QFileDialog* const dialog = form.diag_OpenFile;
            QVERIFY(dialog != nullptr);
            reader = dialog->findChild<QFileSystemModel*>();
            QVERIFY(reader != nullptr);
            connect(reader, &QFileSystemModel::directoryLoaded, &readNotes,
                    [&read](const QString& folder) { read.append(folder); });
            // A failed check returns early: the dialog must not stay open.
            const auto closeOnFailure = qScopeGuard([&] {
                if (dialog->isVisible()) {
                    dialog->reject();
                }
            });
            // The keys go to the name, and the list opens for it, only while the dialog is active.
            QTRY_COMPARE(QApplication::activeWindow(), dialog);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name != nullptr);
            name->setFocus();
            QVERIFY(name->hasFocus());
            QTest::keyClicks(name, path.left(path.size() - 6));
            // The completion list opens once the folder has been read; the rest of the name is
            // typed while it shows, and Enter then confirms the name with the list still open.
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() != nullptr, 30000);
            QTest::keyClicks(name, path.right(6));
            QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
            // Else the dialog would answer Enter with a box of its own and wait for it.
            QCOMPARE(dialog->selectedFiles(), QStringList{path});
            static_cast<QDialog*>(dialog)->accept(); // what Enter does
            QTRY_VERIFY(!dialog->isVisible());
            typed = true;
        });
        QSignalSpy loaded(&form, &Tfrm_Main::previewLoaded);
        QTest::mouseClick(form.btn_OpenFile, Qt::LeftButton);
        QVERIFY(typed);
        QCOMPARE(form.fileName(), path);
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(form.lbl_Info->text(), QStringLiteral("5x4"));
        // A reader that outlived the dialog could bring the list back once it has read the folder.
        if (reader) {
            QTRY_VERIFY(read.contains(QFileInfo(path).absolutePath()));
        }
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            QVERIFY2(!window->isVisible() || window == &form, qPrintable(window->objectName()));
        }
        form.activateWindow(); // what the window manager does once the dialog is gone
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The boxes still show, once left, the number "Generate" uses.
        const struct {
            ui::IntSpinBox* box;
            const char* typed;
            const char* shown;
        } boxes[] = {
            {form.spedt_U, "-5", "0"}, {form.spedt_V, "-3", "0"}, {form.spedt_Hmin, "-123456789012", "-99999999"}};
        for (const auto& b : boxes) {
            b.box->setFocus();
            b.box->selectAll();
            QTest::keyClicks(b.box, QLatin1String(b.typed));
            QTest::keyClick(b.box, Qt::Key_Tab);
            QCOMPARE(b.box->text(), QLatin1String(b.shown));
        }
    }

    void loadsABmpPreviewAndItsSize() {
        const QString path = m_dir.filePath(QStringLiteral("wide.bmp"));
        uitest::writeBmp(path, 512, 384);
        Tfrm_Main form;
        choose(form, path);
        QCOMPARE(form.lbl_Info->text(), QStringLiteral("512x384"));
        QCOMPARE(form.img_File->image().size(), QSize(512, 384));
        QCOMPARE(form.fileName(), path);
    }

    void aLargePictureIsShrunkForThePreviewAndShowsItsFileSize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("fileSize");
        QTest::addColumn<QSize>("previewSize");
        // a BMP shrinks by a whole factor (3 here) while it is decoded; other formats keep their shape
        QTest::newRow("bmp") << "huge.bmp" << QSize(4100, 3) << QSize(1367, 1);
        QTest::newRow("png") << "huge.png" << QSize(10, 4096) << QSize(5, 2048);
    }

    void aLargePictureIsShrunkForThePreviewAndShowsItsFileSize() {
        QFETCH(QString, name);
        QFETCH(QSize, fileSize);
        QFETCH(QSize, previewSize);
        const QString path = m_dir.filePath(name);
        const QRgb colour = qRgb(0x99, 0x66, 0x33);
        if (name.endsWith(QLatin1String(".bmp"))) {
            uitest::writeUniformBmp(path, fileSize.width(), fileSize.height()); // pixel value 0x336699
        } else {
            QImage png(fileSize, QImage::Format_RGB32);
            png.fill(colour);
            QVERIFY(png.save(path));
        }
        Tfrm_Main form;
        choose(form, path);
        QCOMPARE(form.lbl_Info->text(), QStringLiteral("%1x%2").arg(fileSize.width()).arg(fileSize.height()));
        const QImage& image = form.img_File->image();
        QCOMPARE(image.size(), previewSize);
        QCOMPARE(image.pixel(0, 0), colour);
        QCOMPARE(image.pixel(previewSize.width() - 1, previewSize.height() - 1), colour);
    }

    void previewColoursFollowThePixelValues() {
        // Pixel values are red + 256 green + 65536 blue.
        const QString path = m_dir.filePath(QStringLiteral("COLOURS.BMP"));
        const std::uint32_t pixels[] = {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x123456u};
        const auto bytes = testsupport::makeBmp24(2, 2, pixels);
        uitest::writeFile(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
        Tfrm_Main form;
        choose(form, path);
        const QImage& image = form.img_File->image();
        QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(1, 0), qRgb(0, 255, 0));
        QCOMPARE(image.pixel(0, 1), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(1, 1), qRgb(0x56, 0x34, 0x12));
        QCOMPARE(form.lbl_Info->text(), QStringLiteral("2x2"));
    }

    void anEmptyBmpShowsAnEmptyPictureOfNoSize() {
        // A 0-byte file is an image without pixels, which a run accepts too.
        const QString good = m_dir.filePath(QStringLiteral("before.bmp"));
        uitest::writeBmp(good, 6, 5);
        const QString empty = m_dir.filePath(QStringLiteral("empty.bmp"));
        uitest::writeFile(empty, QByteArray());
        Tfrm_Main form;
        choose(form, good);
        uitest::BoxCloser closer;
        choose(form, empty);
        QCOMPARE(closer.boxes, 0);
        QCOMPARE(form.lbl_Info->text(), QStringLiteral("0x0"));
        QVERIFY(form.img_File->image().isNull());
        QCOMPARE(form.fileName(), empty);
    }

    void loadsOtherPicturesThroughQt() {
        const QString path = m_dir.filePath(QStringLiteral("photo.png"));
        QImage png(3, 2, QImage::Format_RGB32);
        png.fill(qRgb(10, 20, 30));
        QVERIFY(png.save(path));
        Tfrm_Main form;
        choose(form, path);
        QCOMPARE(form.lbl_Info->text(), QStringLiteral("3x2"));
        QCOMPARE(form.img_File->image().pixel(2, 1), qRgb(10, 20, 30));
    }

    void cancellingTheDialogChangesNothing() {
        const QString path = m_dir.filePath(QStringLiteral("kept.bmp"));
        uitest::writeBmp(path, 4, 3);
        Tfrm_Main form;
        choose(form, path);
        form.chooseFile = [] { return std::optional<QString>(); };
        QTest::mouseClick(form.btn_OpenFile, Qt::LeftButton);
        QCOMPARE(form.fileName(), path);
        QCOMPARE(form.lbl_Info->text(), QStringLiteral("4x3"));
        QCOMPARE(form.img_File->image().size(), QSize(4, 3));
    }

    void aFailedLoadShowsTheErrorAndWhichImageGenerateUses_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // none: the file does not exist
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown extension") << "heights.xyz" << QByteArray("BM") << "Unknown picture extension.";
        QTest::newRow("no extension, no format")
            << "heights" << QByteArray("no picture at all") << "Unknown picture format.";
        QTest::newRow("missing bmp") << "missing.bmp" << QByteArray() << "Unable to open file \"%1\".";
        QTest::newRow("missing png") << "missing.png" << QByteArray() << "Unable to open file \"%1\".";
        QTest::newRow("not BM") << "fake.bmp" << QByteArray("MB0123456789012345678901234567890123456789012345678901")
                                << "Wrong image format.";
    }
    void aFailedLoadShowsTheErrorAndWhichImageGenerateUses() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString good = m_dir.filePath(QStringLiteral("good.bmp"));
        uitest::writeBmp(good, 6, 5);
        const QString path = m_dir.filePath(name);
        if (!content.isEmpty()) {
            uitest::writeFile(path, content);
        }
        Tfrm_Main form;
        choose(form, good);
        uitest::BoxCloser closer;
        choose(form, path);
        QCOMPARE(closer.boxes, 1);
        const QString expected = message.contains(QLatin1String("%1")) ? message.arg(path) : message;
        QVERIFY2(closer.shown.text.startsWith(expected + QStringLiteral("\n\n")), qPrintable(closer.shown.text));
        // The earlier picture is gone: "Generate" would not mesh it.
        QCOMPARE(form.lbl_Info->text(), QFileInfo(path).fileName() + QStringLiteral(" (no preview)"));
        QVERIFY(form.img_File->image().isNull());
        QCOMPARE(form.fileName(), path);
    }

    void generateWithoutAnExistingFileSaysWhyAndStartsNothing_data() {
        QTest::addColumn<QString>("chosen"); // none, the folder, or a file deleted after opening
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("toolTip"); // %1 the chosen name
        QTest::newRow("nothing chosen") << "none"
                                        << "Open an image first"
                                        << "No image is open: press \"Open\" and choose the BMP file to mesh";
        QTest::newRow("a folder") << "folder"
                                  << "Image not a file"
                                  << "%1: Is a folder, not an image file";
        QTest::newRow("deleted after opening") << "deleted"
                                               << "Image not found"
                                               << "%1: No such file";
    }
    void generateWithoutAnExistingFileSaysWhyAndStartsNothing() {
        QFETCH(QString, chosen);
        QFETCH(QString, label);
        QFETCH(QString, toolTip);
        const QString deleted = m_dir.filePath(QStringLiteral("deleted.bmp"));
        uitest::writeBmp(deleted, 4, 4);
        const QString name = chosen == QLatin1String("folder") ? m_dir.path() : deleted;
        Tfrm_Main form;
        form.lbl_Progress->setText(QStringLiteral("Finished!")); // what an earlier run left
        if (chosen != QLatin1String("none")) {
            uitest::BoxCloser closer; // a folder does not load
            choose(form, name);
        }
        QFile::remove(deleted);
        QTest::mouseClick(form.btn_Process, Qt::LeftButton);
        QVERIFY(form.BitmapProc.expired());
        QCOMPARE(core::TBitmapProc::runningWorkers(), 0);
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("deleted.obj"))));
        QCOMPARE(form.lbl_Progress->text(), label);
        QCOMPARE(form.lbl_Progress->toolTip(), toolTip.contains(QLatin1String("%1")) ? toolTip.arg(name) : toolTip);
    }
};

QTEST_MAIN(FrmMainOpenTest)
#include "frm_main_open_test.moc"
