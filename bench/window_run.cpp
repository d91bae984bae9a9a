// One generation timed from "Generate" to the finished file, in the window (hand-offs served by
// the event loop after every row) or directly on the main thread of the same window (hand-offs
// that do nothing); or, with "open", the opening of the picture until its preview is drawn.
// Prints the seconds; bench/window_handoffs.sh compares the first two.
#include "core/generation.h"
#include "ui/qt_hand_off.h"
#include "ui/unit1.h"

#include <QApplication>
#include <QLabel>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

class NoDisplay : public core::RunObserver {
public:
    void afterRow() override {}
};

} // namespace

int main(int argc, char* argv[]) {
    const bool open = argc == 3 && std::strcmp(argv[1], "open") == 0;
    if (argc != 3 || (!open && std::strcmp(argv[1], "window") != 0 && std::strcmp(argv[1], "direct") != 0)) {
        std::fprintf(stderr, "usage: window_run window|direct|open IMAGE.bmp\n");
        return 2;
    }
    QApplication application(argc, argv);
    const QString image = QString::fromLocal8Bit(argv[2]);
    // Both ways start from the same state: the window is shown with the image's preview loaded,
    // so the two differ only in the hand-offs.
    ui::Tfrm_Main window;
    ui::frm_Main = &window;
    window.show();
    window.chooseFile = [&] { return std::optional<QString>(image); };
    using Clock = std::chrono::steady_clock;
    const Clock::time_point opening = Clock::now();
    window.btn_OpenFileClick(); // the preview is not part of a run's timing
    // It is read off the window thread; opening ends once the window has it.
    while (window.previewLoading()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Nor is its first drawing, which scales the picture to the view once: the window shows it before
    // anyone presses "Generate".
    window.repaint();
    QCoreApplication::processEvents();
    if (open) {
        std::printf("%.3f\n", std::chrono::duration<double>(Clock::now() - opening).count());
        return 0;
    }
    const Clock::time_point start = Clock::now();
    if (std::strcmp(argv[1], "window") == 0) {
        window.btn_ProcessClick();
        ui::serveEventsWhileWorkersRun();
        if (window.lbl_Progress->text() != "Finished!") {
            std::fprintf(stderr, "window_run: %s\n", window.lbl_Progress->text().toLocal8Bit().constData());
            return 1;
        }
    } else {
        core::GenerationParams params;
        params.FileName = argv[2];
        core::RunProgress progress;
        NoDisplay observer;
        core::runGeneration(params, progress, observer);
    }
    std::printf("%.3f\n", std::chrono::duration<double>(Clock::now() - start).count());
    return 0;
}
