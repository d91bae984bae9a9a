// mesh_view_frame: opens a mesh file in the 3D view and reports the time to its first drawn frame
// and the peak memory; with an output path, also saves that frame (and, with --edges, with the
// edges drawn). For bench/view_open.sh and the README's pictures; needs a display with OpenGL.
// Usage: mesh_view_frame MESH [OUTPUT.png] [--edges] [--size WxH] [--turn YAW_DEGREES,PITCH_DEGREES]
#include "core/view_mesh.h"
#include "ui/view/mesh_view_widget.h"
#include "ui/view/mesh_view_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <numbers>

// The work is driven by signals: openMesh starts the loading, meshShown applies the edges and the
// turn, the next frameDrawn prints the figures, and a queued step saves the picture and ends the
// event loop.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QStringList arguments = QApplication::arguments().mid(1);
    bool edges = false;
    QSize size(1024, 768);
    float yaw = 0.0f;
    float pitch = 0.0f;
    bool turn = false;
    QStringList paths;
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--edges")) {
            edges = true;
        } else if (arguments[i] == QStringLiteral("--size") && i + 1 < arguments.size()) {
            const QStringList sides = arguments[++i].split(QLatin1Char('x'));
            // A missing or unreadable side becomes 0, which makes the size empty and leads to the
            // usage text.
            size = QSize(sides.value(0).toInt(), sides.value(1).toInt());
        } else if (arguments[i] == QStringLiteral("--turn") && i + 1 < arguments.size()) {
            const QStringList angles = arguments[++i].split(QLatin1Char(','));
            // Degrees on the command line, radians for orbitTo. A missing angle counts as 0.
            yaw = angles.value(0).toFloat() * std::numbers::pi_v<float> / 180.0f;
            pitch = angles.value(1).toFloat() * std::numbers::pi_v<float> / 180.0f;
            turn = true;
        } else {
            paths << arguments[i];
        }
    }
    if (paths.isEmpty() || paths.size() > 2 || size.isEmpty()) {
        std::fprintf(stderr, "usage: mesh_view_frame MESH [OUTPUT.png] [--edges] [--size WxH] [--turn YAW,PITCH]\n");
        return 2;
    }
    QElapsedTimer clock;
    // Started before the window is made, so the time includes creating it and loading the mesh,
    // but not the start of QApplication.
    clock.start();
    ui::MeshViewWindow window;
    ui::MeshViewWidget* view = window.view();
    view->setFixedSize(size);
    window.show();
    int status = 1;
    // Set from the mesh being shown until its first frame is reported.
    bool shown = false;
    QObject::connect(&window, &ui::MeshViewWindow::meshFailed, &application, [&](const QString& message) {
        std::fprintf(stderr, "mesh_view_frame: %s\n", qPrintable(message));
        application.exit(1);
    });
    QObject::connect(&window, &ui::MeshViewWindow::meshShown, &application, [&] {
        shown = true;
        view->setEdges(edges);
        if (turn) {
            view->orbitTo(yaw, pitch);
        }
    });
    QObject::connect(view, &ui::MeshViewWidget::frameDrawn, &application, [&] {
        // Frames drawn before the mesh is there do not count.
        if (!shown) {
            return;
        }
        // Cleared so that later frames are not reported again.
        shown = false;
        const double seconds = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const core::ViewMesh& mesh = *view->mesh();
        // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB.
        std::printf("first frame %.3f s, peak memory %.1f MiB, %s\n", seconds,
                    static_cast<double>(usage.ru_maxrss) / 1024.0, core::viewTriangleText(mesh).c_str());
        status = 0;
        // Queued, so that the frame is grabbed after this handler has returned and not from within
        // the drawing signal. The captured locals live on until exec() returns.
        QTimer::singleShot(0, &application, [&] {
            if (paths.size() == 2 && !view->grabFrame().save(paths[1])) {
                std::fprintf(stderr, "mesh_view_frame: cannot write %s\n", qPrintable(paths[1]));
                status = 1;
            }
            application.exit(status);
        });
    });
    // Called after the signals are connected, so that none is missed.
    window.openMesh(paths[0]);
    // A failed load leaves exec() with 1; otherwise status tells whether the picture was written.
    return application.exec() == 0 ? status : 1;
}
