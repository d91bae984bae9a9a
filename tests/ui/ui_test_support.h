// Helpers of the window's tests: picture files, direct runs to compare with, error boxes to close.
#pragma once

#include "core/generation.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <cstdint>

namespace ui {
class Tfrm_Main;
}

namespace uitest {

// Presses "Open" with path as the dialog's answer and serves events until the window shows the
// picture's preview, or has shown and closed the error box of a picture that failed.
void openAndWait(ui::Tfrm_Main& form, const QString& path);

// Writes a 24-bit BMP of width x height with varied pixel values to path.
void writeBmp(const QString& path, std::int32_t width, std::int32_t height, std::uint32_t seed = 1);
// Writes a BMP whose pixels all have one value (a run on it fails after the first pass).
void writeUniformBmp(const QString& path, std::int32_t width, std::int32_t height);
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// What the core writes for params when run directly on this thread into outputPath, reading an
// image that is not a BMP with openRaster when given.
QByteArray directRun(core::GenerationParams params, const QString& outputPath,
                     const core::HeightSourceOpener& openRaster = {});

// Whether a run holds its exclusive lock on the file at path (read from /proc/locks, so the
// check itself takes no lock that could make a run fail).
bool lockedByARun(const QString& path);

struct ShownBox {
    QString caption;
    QString text;
    bool hasOk = false;
    bool hasAbort = false;
    bool okIsDefault = false;
};

// While it lives, presses OK on every error box that opens and records the last one.
class BoxCloser {
public:
    BoxCloser();
    ShownBox shown;
    int boxes = 0;

private:
    QTimer m_timer;
};

} // namespace uitest
