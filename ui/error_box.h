// The default error box, and the guard that keeps exceptions of a handler out of Qt's event loop.
#pragma once

#include <QString>

#include <exception>
#include <utility>

class QWidget;

namespace ui {

// The box's caption: the program file's name without folder and extension.
QString errorBoxCaption();

// The box's text: message with a full stop added when it has none, an empty line, and the two
// lines that explain the buttons.
QString errorBoxText(const QString& message);

// Shows the modal error box for message over parent. OK returns; Abort ends the program at once.
void showErrorBox(QWidget* parent, const QString& message);

// Runs handler; an exception that leaves it is shown in the error box instead of reaching Qt,
// and the window goes on in the state in which the handler stopped.
template <typename Handler>
void guarded(QWidget* parent, Handler&& handler) noexcept {
    QString message;
    try {
        std::forward<Handler>(handler)();
        return;
    } catch (const std::exception& error) {
        message = QString::fromStdString(error.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    showErrorBox(parent, message);
}

} // namespace ui
