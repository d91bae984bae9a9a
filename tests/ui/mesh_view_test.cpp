// The 3D view window: reached from the window's menu and the preview after a run, a mesh read in
// the background (the newest file wins, a bad one says why), and the camera under mouse and keys.
#include "ui/view/mesh_view_window.h"

#include "core/view_camera.h"
#include "core/view_render.h"
#include "tests/ui/ui_test_support.h"
#include "ui/frm_main.h"
#include "ui/qt_hand_off.h"
#include "ui/view/mesh_view_widget.h"
#include "ui/widgets/image_view.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using ui::MeshViewWindow;
using ui::Tfrm_Main;

namespace {

// Tests the 3D view window with small mesh files written to a temporary folder. Meshes are read in
// the background, so a test opens a file and then waits, for at most this many milliseconds, until
// a QSignalSpy has counted meshShown or meshFailed. Two tests go through the main form, whose runs
// write the mesh; the others open MeshViewWindow directly. Camera tests send mouse, wheel and key
// events to the view and compare its camera before and after.
constexpr int kTimeout = 30000;

// Looks at the menu's own actions and not inside submenus. Gives null when none has the name, so
// callers check the result first.
QAction* actionNamed(QMenu& menu, const QString& objectName) {
    for (QAction* action : menu.actions()) {
        if (action->objectName() == objectName) {
            return action;
        }
    }
    return nullptr;
}

// A unit square of two triangles with texture coordinates, as an OBJ.
QByteArray squareObj() {
    // The faces pair a vertex with a texture coordinate as v/vt, both counted from 1.
    return "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
           "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
}

// A strip of n quads without texture coordinates.
QByteArray stripObj(int quads) {
    QByteArray text;
    // One column of two vertices more than there are quads: 2 quads need 3 columns.
    for (int i = 0; i <= quads; ++i) {
        text += QByteArray("v ") + QByteArray::number(i) + " 0 0\nv " + QByteArray::number(i) + " 1 0.5\n";
    }
    for (int i = 0; i < quads; ++i) {
        // OBJ counts vertices from 1, and column i holds 2i+1 at y = 0 and 2i+2 at y = 1. Quad 0
        // has a = 1 and gives the triangles 1 3 4 and 1 4 2.
        const int a = 2 * i + 1;
        text += "f " + QByteArray::number(a) + ' ' + QByteArray::number(a + 2) + ' ' + QByteArray::number(a + 3) + '\n';
        text += "f " + QByteArray::number(a) + ' ' + QByteArray::number(a + 3) + ' ' + QByteArray::number(a + 1) + '\n';
    }
    return text;
}

// Presses, moves once and releases, so the whole distance arrives in a single move event.
void drag(QWidget* widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(widget, Qt::LeftButton, modifiers, from);
    // Built by hand because the move must carry the held button and the modifiers, for which
    // QTest::mouseMove() has no parameters.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), widget->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     modifiers);
    QApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, modifiers, to);
}

} // namespace

class MeshViewTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        uitest::writeFile(path, bytes);
        return path;
    }
    static void waitShown(MeshViewWindow& view, QSignalSpy& shown) {
        // Asks for exactly one signal, so this serves the first mesh a spy sees. For later ones
        // the tests wait on the count themselves.
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, kTimeout);
        QVERIFY(view.view()->mesh() != nullptr);
    }

private slots:
    void cleanup() { ui::serveEventsWhileWorkersRun(); }

    void theLastMeshOpensFromTheMenuAndFromThePreview() {
        Tfrm_Main form;
        form.show();
        const QString image = m_dir.filePath(QStringLiteral("hill.bmp"));
        uitest::writeBmp(image, 8, 8);
        uitest::openAndWait(form, image);
        // Before a run there is nothing to show: a double-click opens nothing.
        emit form.img_File->doubleClicked();
        QVERIFY(form.meshView() == nullptr);
        {
            // The menu is made anew by each call and belongs to the caller. Its text reflects the
            // moment it was made, so the menu from before the run cannot serve after it.
            const std::unique_ptr<QMenu> menu(form.createMenu());
            QAction* view = actionNamed(*menu, QStringLiteral("act_View3D"));
            QVERIFY(view != nullptr);
            QCOMPARE(view->text(), QStringLiteral("&3D view…"));
        }

        form.btn_ProcessClick();
        QTRY_COMPARE_WITH_TIMEOUT(core::TBitmapProc::runningWorkers(), 0, kTimeout);
        // The count of workers can reach 0 while events for the form are still queued. They are
        // handled here, before the menu is asked about the new mesh.
        QCoreApplication::processEvents();
        const std::unique_ptr<QMenu> menu(form.createMenu());
        QAction* view = actionNamed(*menu, QStringLiteral("act_View3D"));
        QVERIFY(view != nullptr);
        QCOMPARE(view->text(), QStringLiteral("&3D view of hill.obj"));
        view->trigger();
        MeshViewWindow* window = form.meshView();
        QVERIFY(window != nullptr);
        // The spy may be connected after the trigger, because the event loop has not run in
        // between and no result can have been delivered yet.
        QSignalSpy shown(window, &MeshViewWindow::meshShown);
        waitShown(*window, shown);
        QCOMPARE(window->path(), m_dir.filePath(QStringLiteral("hill.obj")));
        QCOMPARE(window->windowTitle(), QStringLiteral("hill.obj — 98 triangles — 3D view"));
        // An image of 8x8 pixels gives 7*7 = 49 cells of two triangles each, 98 in all.
        QCOMPARE(window->view()->mesh()->triangleCount(), 98u);
        QVERIFY(window->isVisible());

        // Closed, it is gone; the preview's double-click brings it back with the same mesh.
        window->close();
        // The window goes away through the event loop, hence the repeated check. The pointer in
        // window must not be used after this.
        QTRY_VERIFY(form.meshView() == nullptr);
        emit form.img_File->doubleClicked();
        QVERIFY(form.meshView() != nullptr);
        // A new window needs a new spy; the first one watched the window that is gone.
        QSignalSpy again(form.meshView(), &MeshViewWindow::meshShown);
        waitShown(*form.meshView(), again);
        QCOMPARE(form.meshView()->path(), m_dir.filePath(QStringLiteral("hill.obj")));
        form.meshView()->close();
    }

    void theViewOfAFileARunWritesIsReadAgainWhenTheRunFinishes() {
        Tfrm_Main form;
        form.show();
        const QString image = m_dir.filePath(QStringLiteral("rewritten.bmp"));
        uitest::writeBmp(image, 8, 8);
        uitest::openAndWait(form, image);
        // The view shows the output while it is no mesh yet, through another spelling of its path.
        file(QStringLiteral("rewritten.obj"), QByteArray("v 0 0 0\nv 1 0"));
        form.showMeshView(m_dir.filePath(QStringLiteral("./rewritten.obj")), image);
        MeshViewWindow* window = form.meshView();
        QVERIFY(window != nullptr);
        QSignalSpy failed(window, &MeshViewWindow::meshFailed);
        QSignalSpy shown(window, &MeshViewWindow::meshShown);
        // The failed read has to be over before the run starts, so that the mesh shown next can
        // only come from the run.
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kTimeout);

        form.btn_ProcessClick();
        QTRY_COMPARE_WITH_TIMEOUT(core::TBitmapProc::runningWorkers(), 0, kTimeout);
        // The window reads the file again by itself: nothing here calls openMesh() after the run.
        waitShown(*window, shown);
        QCOMPARE(window->windowTitle(), QStringLiteral("rewritten.obj — 98 triangles — 3D view"));

        // A larger image meshed into the same file: the view follows.
        uitest::writeBmp(image, 10, 10);
        uitest::openAndWait(form, image);
        form.btn_ProcessClick();
        // The second signal on the same spy. 10x10 pixels give 9*9*2 = 162 triangles, so the title
        // tells the new mesh from the old one.
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, kTimeout);
        QCOMPARE(window->windowTitle(), QStringLiteral("rewritten.obj — 162 triangles — 3D view"));

        // A run that writes another file leaves the view as it is.
        window->openMesh(file(QStringLiteral("square.obj"), squareObj()));
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 3, kTimeout);
        const QString other = m_dir.filePath(QStringLiteral("other.bmp"));
        uitest::writeBmp(other, 8, 8);
        uitest::openAndWait(form, other);
        form.btn_ProcessClick();
        QTRY_COMPARE_WITH_TIMEOUT(core::TBitmapProc::runningWorkers(), 0, kTimeout);
        QTest::qWait(200); // a read started at the run's end would have delivered by now
        // The three meshes are those of the first run, the second run and the square; the run for
        // other.bmp adds none.
        QCOMPARE(shown.count(), 3);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(window->windowTitle(), QStringLiteral("square.obj — 2 triangles — 3D view"));
        window->close();
    }

    void aFileThatCannotBeShownSaysWhy() {
        MeshViewWindow window;
        QSignalSpy failed(&window, &MeshViewWindow::meshFailed);
        const QString junk = file(QStringLiteral("junk.stl"), QByteArray("solid nothing here\nfacet"));
        window.openMesh(junk);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kTimeout);
        QVERIFY2(window.statusText().contains(junk), qPrintable(window.statusText()));
        QCOMPARE(window.windowTitle(), QStringLiteral("junk.stl — 3D view"));
        // A window that has never shown a mesh still has none after a failure.
        QVERIFY(window.view()->mesh() == nullptr);
    }

    void theNewestFileWins() {
        MeshViewWindow window;
        QSignalSpy shown(&window, &MeshViewWindow::meshShown);
        // 4000 triangles take longer to read than the two opened next. Both calls come before the
        // event loop runs, so the first result cannot slip in between them.
        window.openMesh(file(QStringLiteral("long.obj"), stripObj(2000)));
        window.openMesh(file(QStringLiteral("square.obj"), squareObj()));
        waitShown(window, shown);
        QTest::qWait(200); // the older read, had it been delivered, would have come by now
        // The older read must not show up at all, not even briefly before the newer one.
        QCOMPARE(shown.count(), 1);
        QCOMPARE(window.view()->mesh()->triangleCount(), 2u);
        QCOMPARE(window.windowTitle(), QStringLiteral("square.obj — 2 triangles — 3D view"));
    }

    void thePictureIsDrapedOnlyWhereTheMeshHasTextureCoordinates() {
        QImage source(4, 4, QImage::Format_RGB32);
        source.fill(Qt::red);
        MeshViewWindow window;
        QSignalSpy shown(&window, &MeshViewWindow::meshShown);
        window.openMesh(file(QStringLiteral("draped.obj"), squareObj()), source);
        waitShown(window, shown);
        QVERIFY(window.view()->draped());
        // The same picture is passed again, so only the missing texture coordinates can turn the
        // draping off. That also shows that the state is worked out anew for each mesh.
        window.openMesh(file(QStringLiteral("bare.obj"), stripObj(2)), source);
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, kTimeout);
        QVERIFY(!window.view()->draped());
    }

    void mouseAndKeysMoveTheCamera() {
        MeshViewWindow window;
        window.resize(640, 480);
        window.show();
        QSignalSpy shown(&window, &MeshViewWindow::meshShown);
        window.openMesh(file(QStringLiteral("strip.obj"), stripObj(8)));
        waitShown(window, shown);
        ui::MeshViewWidget* view = window.view();
        // A copy, taken before any input, against which the later cameras are compared.
        const core::ViewCamera first = view->camera();

        // A sideways drag turns the camera around its target: the yaw changes and the target
        // stays. The upward or downward drag that follows changes the pitch.
        drag(view, {100, 100}, {160, 100});
        QVERIFY(view->camera().yaw != first.yaw);
        QCOMPARE(view->camera().target, first.target);
        drag(view, {100, 100}, {100, 160});
        QVERIFY(view->camera().pitch != first.pitch);

        const core::Vec3f turnedTarget = view->camera().target;
        // With Shift held, the same button moves the target instead of turning around it.
        drag(view, {100, 100}, {150, 130}, Qt::ShiftModifier);
        QVERIFY(view->camera().target != turnedTarget);

        const float distance = view->camera().distance;
        // An angle delta of 120 is one notch of an ordinary wheel; turned this way, it brings the
        // camera nearer.
        QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        QVERIFY(view->camera().distance < distance);

        view->setFocus();
        const float pitch = view->camera().pitch;
        QTest::keyClick(view, Qt::Key_Down);
        QVERIFY(view->camera().pitch < pitch);
        QTest::keyClick(view, Qt::Key_Home);
        // Home fits the mesh to the view's present shape, so the expected camera is computed here
        // from the current aspect and not taken from first.
        const core::ViewCamera fitted = core::firstCamera(*view->mesh(), view->aspect());
        QCOMPARE(view->camera().yaw, fitted.yaw);
        QCOMPARE(view->camera().pitch, fitted.pitch);
        QCOMPARE(view->camera().distance, fitted.distance);
        // The Shift drag had moved the target, so this also shows that Home undoes panning.
        QCOMPARE(view->camera().target, first.target);

        QAction* edges = window.findChild<QAction*>(QStringLiteral("act_Edges"));
        QVERIFY(edges != nullptr);
        QVERIFY(!view->edges());
        // One trigger has to change both the view and the check mark of the action.
        edges->trigger();
        QVERIFY(view->edges());
        QVERIFY(edges->isChecked());
    }

    void withoutOpenGlTheCoresPictureIsShownAndFollowsTheCamera() {
        // The offscreen platform of the tests has no OpenGL: the view draws in software.
        MeshViewWindow window;
        window.resize(400, 300);
        window.show();
        QVERIFY(!window.view()->drawsWithOpenGl());
        QVERIFY(window.statusText().contains(QStringLiteral("drawn in software")));
        QSignalSpy shown(&window, &MeshViewWindow::meshShown);
        window.openMesh(file(QStringLiteral("turned.obj"), stripObj(4)));
        waitShown(window, shown);
        ui::MeshViewWidget* view = window.view();
        // Taken before the drag, to be compared with the frame after it.
        const QImage before = view->grabFrame();
        QVERIFY(!before.isNull());
        // The mesh is there: the centre is not the background.
        const core::Rgb8 background = core::kViewBackground;
        // A frame that is merely not null could still be empty, so one pixel is compared with the
        // background colour.
        QVERIFY(before.pixelColor(before.rect().center()) != QColor(background[0], background[1], background[2]));
        drag(view, {100, 100}, {180, 120});
        // The frame has to be drawn anew for the turned camera; one kept from before would compare
        // equal.
        QVERIFY(view->grabFrame() != before);
    }
};

QTEST_MAIN(MeshViewTest)
#include "mesh_view_test.moc"
