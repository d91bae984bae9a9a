// window_screenshot: the window after a finished run on a sample height map (or on a given image),
// drawn into a PNG.
#include "core/bitmap_proc.h"
#include "ui/frm_main.h"
#include "ui/qt_hand_off.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtMath>

#include <cmath>
#include <cstdio>

namespace {

// A 512 x 384 landscape of a few round hills, in grey.
QImage sampleHeightMap() {
    QImage image(512, 384, QImage::Format_RGB32);
    // Centre x, centre y and the distance at which a hill has fallen to 1/e of its peak.
    const double hills[][3] = {{150, 140, 90}, {350, 230, 120}, {420, 80, 60}, {90, 320, 70}};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            double height = 0.0;
            for (const auto& hill : hills) {
                // One such distance out, d is 1 and the hill adds exp(-1), about 0.37, or grey 74
                // where no other hill reaches.
                const double d = std::hypot(x - hill[0], y - hill[1]) / hill[2];
                height += std::exp(-d * d);
            }
            // A lone peak gives 200; the clamp keeps overlapping hills within a byte.
            const int grey = qBound(0, static_cast<int>(std::lround(200.0 * height)), 255);
            image.setPixel(x, y, qRgb(grey, grey, grey));
        }
    }
    return image;
}

} // namespace

int main(int argc, char* argv[]) {
    // Takes Qt's own options out of argc and argv, so the count is checked after it.
    QApplication application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: window_screenshot OUTPUT.png [IMAGE]\n");
        return 2;
    }
    // Declared before the window, so it is deleted after the window's destructor has waited for
    // the workers.
    QTemporaryDir folder;
    const QString sample = argc == 3 ? QString::fromLocal8Bit(argv[2]) : folder.filePath(QStringLiteral("hills.bmp"));
    if (argc == 2 && (!folder.isValid() || !sampleHeightMap().save(sample, "BMP"))) {
        std::fprintf(stderr, "window_screenshot: cannot write the sample picture\n");
        return 1;
    }

    ui::Tfrm_Main window;
    ui::frm_Main = &window;
    window.show();
    // Must be in place before the click, which would otherwise open the modal file dialog.
    window.chooseFile = [sample] { return std::optional<QString>(sample); };
    window.btn_OpenFile->click();
    while (window.previewLoading()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    window.cmbmx_SurfType->setCurrentIndex(1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex.
    emit window.cmbmx_SurfType->activated(1);
    window.btn_Process->click();

    QElapsedTimer clock;
    clock.start();
    // A refused or failed run never shows this text, so it waits out the 60 seconds and its label
    // is printed below.
    while (window.lbl_Progress->text() != QStringLiteral("Finished!") && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Also waits for a run that outlasted the limit, hence the second look at the label.
    ui::serveEventsWhileWorkersRun();
    if (window.lbl_Progress->text() != QStringLiteral("Finished!")) {
        std::fprintf(stderr, "window_screenshot: the run did not finish: %s\n",
                     qPrintable(window.lbl_Progress->text()));
        return 1;
    }
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "window_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
