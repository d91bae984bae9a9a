// Tfrm_Main's menu: "Generate as…" runs written beside their file, stopping them, where a mesh
// went, the region drawn on the preview, and closing with runs going.
#include "ui/frm_main.h"

#include "core/error.h"
#include "tests/ui/ui_test_support.h"
#include "ui/qt_hand_off.h"
#include "ui/widgets/image_view.h"
#include "ui/widgets/int_spin_box.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <optional>

using ui::Tfrm_Main;

namespace {

// Drives a real Tfrm_Main through its menu, its "Generate as…" command and its close button's
// path, with real worker runs writing into a temporary folder. The window's questions are replaced
// by callbacks (askGenerateAs, askOnClose, chooseFile), so a test sets the answer before the step
// that asks. A typical test chooses an image, starts a run, waits for the workers and then
// compares files, labels and a freshly created menu. The worker count belongs to the whole
// process, so runs must end before the next test begins.
constexpr int kRunTimeout = 30000;

// The texts of menu's actions, with those of its submenus after " > ".
QStringList actionTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        // Only separators without a text are dropped; one that carries a text stays in the list
        // like an action.
        if (action->isSeparator() && action->text().isEmpty()) {
            continue;
        }
        texts << action->text();
        if (const QMenu* sub = action->menu()) {
            for (const QAction* inner : sub->actions()) {
                texts << action->text() + QStringLiteral(" > ") + inner->text();
            }
        }
    }
    return texts;
}

// Searches depth first in menu order and returns the first exact match, "&" included, or null when
// there is none. If several runs are listed, a text such as "&Copy path" finds the first one's
// entry. The menu's actions go with it, so the result must not be used after the menu is
// destroyed.
QAction* actionNamed(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
        if (QMenu* sub = action->menu()) {
            if (QAction* inner = actionNamed(*sub, text)) {
                return inner;
            }
        }
    }
    return nullptr;
}

} // namespace

class FrmMainMenuTest : public QObject {
    Q_OBJECT

private:
    // One folder serves all tests of the class, so files of earlier tests are still there. Tests
    // therefore write the files they depend on first, and listings use a subfolder or a name
    // filter.
    QTemporaryDir m_dir;

    QString image(const QString& name, int width, int height) {
        const QString path = m_dir.filePath(name);
        uitest::writeBmp(path, width, height);
        return path;
    }
    static void choose(Tfrm_Main& form, const QString& path) { uitest::openAndWait(form, path); }
    // Answers "Generate as…" with params made from what the window hands over.
    static void answer(Tfrm_Main& form, const QString& output, core::MeshFormat format,
                       std::optional<ui::GenerateAsInput>* seen = nullptr) {
        // The callback runs later, when generateAs asks, so the path and format are captured by
        // value. Only the pointer seen refers to the caller's variable, which must live until the
        // last generateAs on this form.
        form.askGenerateAs = [output, format, seen](const ui::GenerateAsInput& input) {
            if (seen != nullptr) {
                *seen = input;
            }
            // Starting from the window's own params keeps the image name and the settings made
            // there; just the output, the format and the region are replaced.
            core::GenerationParams params = input.base;
            params.OutputPath = QFile::encodeName(output).toStdString();
            params.Mesh.format = format;
            params.Raster.region = input.drawnRegion;
            return std::optional<core::GenerationParams>(params);
        };
    }
    // Waiting serves events, which the workers' hand-offs to the window need. The count can reach
    // zero while a last hand-off is still queued, so events are served once more before the caller
    // reads labels or menus.
    static void waitForRuns() {
        QTRY_COMPARE_WITH_TIMEOUT(core::TBitmapProc::runningWorkers(), 0, kRunTimeout);
        QCoreApplication::processEvents();
    }

private slots:
    // QtTest calls this after each test function, also after one that a failed check left early,
    // so a run still going does not count in the next test's runningWorkers.
    void cleanup() { ui::serveEventsWhileWorkersRun(); }

    void theCueOpensTheMenuWithoutTouchingTheNineControls() {
        Tfrm_Main form;
        form.show();
        QVERIFY(form.btn_More->isVisible());
        QCOMPARE(form.btn_More->focusPolicy(), Qt::NoFocus); // the tab order stays the nine's
        QVERIFY(QRect(QPoint(0, 0), form.size()).contains(form.btn_More->geometry()));
        // Labels, preview and progress bar are listed along with the inputs, since the button may
        // cover none of them. QRect::intersects needs a shared pixel, so controls that merely
        // touch the button pass.
        const QWidget* const nine[] = {form.img_File,       form.lbl_Info,    form.lbl_Surface,  form.cmbmx_SurfType,
                                       form.lbl_U,          form.spedt_U,     form.lbl_V,        form.spedt_V,
                                       form.lbl_Hmin,       form.spedt_Hmin,  form.lbl_Hmax,     form.spedt_Hmax,
                                       form.lbl_R,          form.spedt_R,     form.btn_OpenFile, form.btn_Process,
                                       form.prgbr_Progress, form.lbl_Progress};
        for (const QWidget* control : nine) {
            QVERIFY2(!control->geometry().intersects(form.btn_More->geometry()), qPrintable(control->objectName()));
        }
        // A click on the cue and the keyboard's menu key both open the window's menu.
        for (const bool byKey : {false, true}) {
            QStringList seen;
            // The menu is expected to hold the click until it closes, so the reader is queued
            // beforehand and fires from the menu's own event loop. It must close the menu, or the
            // call below would not return. If no menu is up, seen stays empty and the check fails.
            QTimer::singleShot(0, [&seen] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    seen = actionTexts(*menu);
                    menu->close();
                }
            });
            if (byKey) {
                // sendEvent delivers at once, so the event may live on the stack and the menu has
                // been read and closed when the call returns.
                QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10), form.mapToGlobal(QPoint(10, 10)));
                QApplication::sendEvent(&form, &event);
            } else {
                QTest::mouseClick(form.btn_More, Qt::LeftButton);
            }
            QVERIFY2(seen.contains(QStringLiteral("&Generate as…")), qPrintable(seen.join(QLatin1Char('|'))));
        }
    }

    void generateAsWritesBesideAndTellsWhereTheMeshWent() {
        const QString path = image(QStringLiteral("hill.bmp"), 5, 4);
        const QString output = m_dir.filePath(QStringLiteral("out/hill.stl"));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("out")));
        // Gives the run a file to replace; the comparison with the direct run then shows that none
        // of the old content is left.
        uitest::writeFile(output, "an older mesh");
        Tfrm_Main form;
        choose(form, path);
        answer(form, output, core::MeshFormat::Stl);
        form.generateAs();
        waitForRuns();
        // Apart from image and format these are the core's defaults, so equal bytes also show that
        // an untouched window passes on those same defaults.
        core::GenerationParams expected;
        expected.FileName = QFile::encodeName(path).toStdString();
        expected.Mesh.format = core::MeshFormat::Stl;
        const QByteArray direct = uitest::directRun(expected, m_dir.filePath(QStringLiteral("direct.stl")));
        QCOMPARE(uitest::readFile(output), direct);
        // Hidden files are listed too, so a temporary file left beside the mesh would fail this
        // even with a dot name.
        QCOMPARE(QDir(m_dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("hill.stl")});
        // Its run showed in the same bar and caption, and the window says where the file went.
        QCOMPARE(form.lbl_Progress->text(), QStringLiteral("Finished!"));
        QCOMPARE(form.prgbr_Progress->value(), 100);
        // A binary STL: 80 + 4 bytes, then 50 for each of 2 x 4 x 3 triangles: 1284 bytes, 1.25 KiB.
        QCOMPARE(direct.size(), 84 + 50 * 24);
        QVERIFY2(form.img_File->toolTip().contains(QFileInfo(output).absoluteFilePath()),
                 qPrintable(form.img_File->toolTip()));
        // 1284 / 1024 is about 1.254, which shows as 1.3 with one decimal.
        QVERIFY2(form.img_File->toolTip().contains(QStringLiteral("1.3 KiB, 24 triangles")),
                 qPrintable(form.img_File->toolTip()));
        // A menu is a snapshot of the runs at the moment it is created, and the caller owns it.
        // Tests that look before and after a run therefore create two.
        const std::unique_ptr<QMenu> menu(form.createMenu());
        const QStringList texts = actionTexts(*menu);
        QVERIFY2(texts.contains(QStringLiteral("Finished hill.stl: 1.3 KiB, 24 triangles > &Copy path")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(texts.contains(QStringLiteral("Finished hill.stl: 1.3 KiB, 24 triangles > Show in &folder")));
        actionNamed(*menu, QStringLiteral("&Copy path"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QFileInfo(output).absoluteFilePath());
    }

    void generateAsWithoutAnImageSaysWhyAndAsksNothing() {
        Tfrm_Main form;
        int asked = 0;
        form.askGenerateAs = [&asked](const ui::GenerateAsInput&) {
            ++asked;
            return std::optional<core::GenerationParams>();
        };
        form.generateAs();
        QCOMPARE(form.lbl_Progress->text(), QStringLiteral("Open an image first"));
        const QString gone = m_dir.filePath(QStringLiteral("gone.bmp"));
        uitest::writeBmp(gone, 4, 4);
        choose(form, gone);
        // Removed after it was chosen and previewed, so the message proves that generateAs looks
        // for the file again when it is called.
        QFile::remove(gone);
        form.generateAs();
        QCOMPARE(form.lbl_Progress->text(), QStringLiteral("Image not found"));
        QVERIFY2(form.lbl_Progress->toolTip().contains(gone), qPrintable(form.lbl_Progress->toolTip()));
        // Covers both refusals above: neither the missing choice nor the missing file may get as
        // far as the question.
        QCOMPARE(asked, 0);
        QCOMPARE(core::TBitmapProc::runningWorkers(), 0);
    }

    void aStoppedRunLeavesTheFileItWouldReplace() {
        const QString path = image(QStringLiteral("tall.bmp"), 64, 400);
        const QString output = m_dir.filePath(QStringLiteral("tall.ply"));
        uitest::writeFile(output, "an older mesh");
        Tfrm_Main form;
        choose(form, path);
        answer(form, output, core::MeshFormat::Ply);
        // The test serves no events between this call and the trigger below. However fast the
        // worker is, the window has not yet handled its end and still lists the run as one that
        // can be stopped.
        form.generateAs();
        // Stopped from the menu before the window serves the run's first hand-off.
        const std::unique_ptr<QMenu> menu(form.createMenu());
        // The entry is named after the output file, not after the image tall.bmp.
        QAction* stop = actionNamed(*menu, QStringLiteral("&Stop tall.ply"));
        QVERIFY2(stop != nullptr, qPrintable(actionTexts(*menu).join(QLatin1Char('|'))));
        stop->trigger();
        waitForRuns();
        QCOMPARE(uitest::readFile(output), QByteArray("an older mesh"));
        // The leading star also catches temporary files that put a dot or another prefix before
        // the name. The filter is needed because the folder holds other tests' files, and
        // entryList sorts by name, which fixes the expected order.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*tall*")}, QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("tall.bmp"), QStringLiteral("tall.ply")}));
        QCOMPARE(form.lbl_Progress->text(), QStringLiteral("Stopped"));
        const std::unique_ptr<QMenu> after(form.createMenu());
        QVERIFY(actionTexts(*after).contains(QStringLiteral("Stopped tall.ply > Show &message…")));
        QVERIFY(actionNamed(*after, QStringLiteral("&Stop tall.ply")) == nullptr);
    }

    void aPlainRunIsListedButCannotBeStopped() {
        const QString path = image(QStringLiteral("plain.bmp"), 8, 8);
        Tfrm_Main form;
        choose(form, path);
        form.btn_ProcessClick();
        const std::unique_ptr<QMenu> menu(form.createMenu());
        QVERIFY2(actionTexts(*menu).contains(QStringLiteral("Writing plain.obj")),
                 qPrintable(actionTexts(*menu).join(QLatin1Char('|'))));
        // The entry is there to be read only: disabled, and without the "&Stop" wording of a run
        // started by "Generate as…".
        QVERIFY(actionNamed(*menu, QStringLiteral("Writing plain.obj"))->isEnabled() == false);
        waitForRuns();
        const std::unique_ptr<QMenu> after(form.createMenu());
        // 8 x 8 pixels: 2 x 7 x 7 triangles.
        QVERIFY2(actionTexts(*after).join(QLatin1Char('|')).contains(QStringLiteral("Finished plain.obj: ")),
                 qPrintable(actionTexts(*after).join(QLatin1Char('|'))));
        QVERIFY(actionTexts(*after).join(QLatin1Char('|')).contains(QStringLiteral(", 98 triangles")));
    }

    void aFailureCanBeReadWithoutTheMouse() {
        const QString path = m_dir.filePath(QStringLiteral("broken.bmp"));
        uitest::writeFile(path, "not a bitmap");
        Tfrm_Main form;
        form.chooseFile = [path] { return std::optional<QString>(path); };
        uitest::BoxCloser closer; // the preview's error box
        QTest::mouseClick(form.btn_OpenFile, Qt::LeftButton);
        // Started without waiting for the preview, so the box and the run's failure may come in
        // either order. The closer above has to stay alive through waitForRuns for that reason.
        form.btn_ProcessClick();
        waitForRuns();
        const std::unique_ptr<QMenu> menu(form.createMenu());
        QVERIFY2(actionTexts(*menu).contains(QStringLiteral("Failed broken.obj > Show &message…")),
                 qPrintable(actionTexts(*menu).join(QLatin1Char('|'))));
        QVERIFY(actionNamed(*menu, QStringLiteral("&Copy message")) != nullptr);
        actionNamed(*menu, QStringLiteral("&Copy message"))->trigger();
        // The whole message, naming the image as the command line does.
        QCOMPARE(QGuiApplication::clipboard()->text(), path + QStringLiteral(": not a BMP file (Wrong image format)"));
    }

    void aRegionDrawnOnThePreviewGoesToGenerateAs() {
        // 512 x 384 shows as 256 x 192, 32 pixels from the top: one view pixel is two of the file.
        const QString path = image(QStringLiteral("wide.bmp"), 512, 384);
        Tfrm_Main form;
        form.show();
        choose(form, path);
        // From view (10, 42) to (110, 142): file corners (20, 20) and (220, 220).
        QTest::mousePress(form.img_File, Qt::LeftButton, {}, QPoint(10, 42));
        QTest::mouseMove(form.img_File, QPoint(60, 100));
        QTest::mouseRelease(form.img_File, Qt::LeftButton, {}, QPoint(110, 142));
        // View (10, 42) gives x = 10 * 2 = 20 and y = (42 - 32) * 2 = 20; (110, 142) gives 220 and
        // 220. The far corner is exclusive, so each side is 220 - 20 = 200.
        QCOMPARE(form.img_File->region(), QRect(20, 20, 200, 200));
        std::optional<ui::GenerateAsInput> seen;
        answer(form, m_dir.filePath(QStringLiteral("part.obj")), core::MeshFormat::Obj, &seen);
        {
            const std::unique_ptr<QMenu> menu(form.createMenu());
            QVERIFY(actionTexts(*menu).contains(QStringLiteral("Clear &region 20,20 200×200")));
        }
        form.generateAs();
        QVERIFY(seen.has_value());
        QVERIFY(seen->drawnRegion.has_value());
        QCOMPARE(seen->drawnRegion->x, 20);
        QCOMPARE(seen->drawnRegion->y, 20);
        QCOMPARE(seen->drawnRegion->width, 200);
        QCOMPARE(seen->drawnRegion->height, 200);
        QCOMPARE(seen->imageSize, QSize(512, 384));
        QCOMPARE(seen->raster, false);
        waitForRuns();
        // The region's mesh: 200 x 200 vertices.
        QCOMPARE(uitest::readFile(m_dir.filePath(QStringLiteral("part.obj"))).count("\r\nv ") + 1, 200 * 200);
        // A click without a drag clears it.
        QTest::mouseClick(form.img_File, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(form.img_File->region().isEmpty());
        // A region drawn on a preview belongs to that image: once another image failed to load,
        // the preview still shows the old one, but its size and region are not the new image's.
        QTest::mousePress(form.img_File, Qt::LeftButton, {}, QPoint(10, 42));
        // No move event this time: a press and a release at different points are enough to set a
        // region.
        QTest::mouseRelease(form.img_File, Qt::LeftButton, {}, QPoint(110, 142));
        QVERIFY(!form.img_File->region().isEmpty());
        const QString broken = m_dir.filePath(QStringLiteral("broken.bmp"));
        uitest::writeFile(broken, "not a bitmap");
        {
            uitest::BoxCloser closer;
            choose(form, broken);
            QCOMPARE(closer.boxes, 1);
        }
        // The callback set by answer is still in place and writes here again. Without the reset,
        // the first run's input would satisfy the has_value check below.
        seen.reset();
        form.generateAs();
        // A file that exists but cannot be read still leads to the question, unlike the vanished
        // one, which is refused before it. The window just has no size or region to offer.
        QVERIFY(seen.has_value());
        QVERIFY(!seen->drawnRegion.has_value());
        QVERIFY(seen->imageSize.isEmpty());
        waitForRuns();
    }

    void closingWithRunsGoingAsksFirst() {
        // One answer to the close question and what must follow from it: the result of close() and
        // whether the old output survives. After Cancel and Finish the run goes on and replaces
        // the file.
        struct Case {
            Tfrm_Main::CloseChoice choice;
            bool closes;
            bool olderFileKept; // the stoppable run was stopped
        };
        for (const Case& c :
             {Case{Tfrm_Main::CloseChoice::Cancel, false, false}, Case{Tfrm_Main::CloseChoice::Stop, true, true},
              Case{Tfrm_Main::CloseChoice::Finish, true, false}}) {
            const QString path = image(QStringLiteral("close.bmp"), 64, 300);
            const QString output = m_dir.filePath(QStringLiteral("close.glb"));
            // Written anew in each round, because the Cancel round ends with a new mesh at this
            // path and the Stop round needs the old text to be there.
            uitest::writeFile(output, "an older mesh");
            Tfrm_Main form;
            form.show();
            choose(form, path);
            answer(form, output, core::MeshFormat::Glb);
            form.generateAs();
            QList<int> asked; // running, stoppable
            form.askOnClose = [&](int running, int stoppable) {
                asked << running << stoppable;
                return c.choice;
            };
            QCOMPARE(form.close(), c.closes);
            // Two entries also mean that the question came exactly once; a second one would append
            // another pair.
            QCOMPARE(asked, (QList<int>{1, 1}));
            // The form outlives this wait even when it has been closed, so runs that go on after
            // closing still have their window object.
            waitForRuns();
            QCOMPARE(uitest::readFile(output) == QByteArray("an older mesh"), c.olderFileKept);
        }
        // Without runs that can be stopped nothing is asked: a plain run finishes its file.
        Tfrm_Main plain;
        plain.show();
        choose(plain, image(QStringLiteral("plainclose.bmp"), 16, 16));
        plain.btn_ProcessClick();
        int asked = 0;
        plain.askOnClose = [&asked](int, int) {
            ++asked;
            // Cancel makes a wrongly asked question show twice: in the count, and in close()
            // returning false.
            return Tfrm_Main::CloseChoice::Cancel;
        };
        QVERIFY(plain.close());
        QCOMPARE(asked, 0);
        waitForRuns();
    }
};

// Q_OBJECT is used in a .cpp file here, so the moc output included below supplies the meta-object
// through which QtTest finds the test slots.
QTEST_MAIN(FrmMainMenuTest)
#include "frm_main_menu_test.moc"
