// terrafold: the window program.
#include "ui/unit1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Qt 6 scales every window to the screen's pixel density by itself.
    QApplication application(argc, argv);
    ui::Tfrm_Main window;
    ui::frm_Main = &window;
    window.show();
    // Closing hides the window at once; the window's destructor lets the runs still going finish
    // their files before the program ends.
    return QApplication::exec();
}
