// The default error box, and the guard that keeps exceptions of a handler out of Qt's event loop.
#include "ui/error_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdlib>

namespace ui {

QString errorBoxCaption() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString errorBoxText(const QString& message) {
    QString text = message;
    if (!text.endsWith(QLatin1Char('.'))) {
        text += QLatin1Char('.');
    }
    return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");
}

void showErrorBox(QWidget* parent, const QString& message) {
    try {
        QMessageBox box(QMessageBox::Critical, errorBoxCaption(), errorBoxText(message),
                        QMessageBox::Ok | QMessageBox::Abort, parent);
        box.setObjectName(QStringLiteral("errorBox"));
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        if (box.exec() == QMessageBox::Abort) {
            // The user chose to stop right here: no clean-up that could hang or throw again.
            std::_Exit(EXIT_FAILURE);
        }
    } catch (...) {
        // Not even the box could be shown (no memory): nothing else is left to tell the user.
    }
}

} // namespace ui
