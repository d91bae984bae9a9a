// Helpers of the window's tests: picture files, direct runs to compare with, error boxes to close.
#include "tests/ui/ui_test_support.h"

#include "tests/support/bmp_builder.h"
#include "tests/support/silent_observer.h"
#include "ui/frm_main.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace uitest {

namespace {

// Makes test pictures, opens them in the window, runs the core directly and answers message boxes.
// Both BMP writers go through writeBmpPixels() to writeFile(), and directRun() hands back the
// bytes of its output through readFile(). The file helpers throw std::runtime_error on failure,
// while openAndWait() and BoxCloser rely on events being served.
void writeBmpPixels(const QString& path, std::int32_t width, std::int32_t height,
                    const std::vector<std::uint32_t>& pixels) {
    const std::vector<std::uint8_t> bytes = testsupport::makeBmp24(width, height, pixels);
    writeFile(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

} // namespace

void openAndWait(ui::Tfrm_Main& form, const QString& path) {
    // Made before the click, so that a signal sent during the click is counted too.
    QSignalSpy loaded(&form, &ui::Tfrm_Main::previewLoaded);
    // Stands in for the file dialog. The path is captured by copy because the function stays in
    // the form after this call returns.
    form.chooseFile = [path] { return std::optional<QString>(path); };
    QTest::mouseClick(form.btn_OpenFile, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
}

void writeBmp(const QString& path, std::int32_t width, std::int32_t height, std::uint32_t seed) {
    std::vector<std::uint32_t> pixels;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const auto u = static_cast<std::uint32_t>(x);
            const auto v = static_cast<std::uint32_t>(y);
            // The remainders keep each channel within 0 to 255. With seed 1, the pixel at x = 2, y
            // = 1 gets 86, 81 and 15.
            pixels.push_back(testsupport::pixelValue((u * 37 + v * 11 + seed) % 256, (u * 5 + v * 71) % 256,
                                                     (u * v + seed * 13) % 256));
        }
    }
    writeBmpPixels(path, width, height, pixels);
}

void writeUniformBmp(const QString& path, std::int32_t width, std::int32_t height) {
    writeBmpPixels(path, width, height,
                   std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), 0x336699u));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

QByteArray directRun(core::GenerationParams params, const QString& outputPath,
                     const core::HeightSourceOpener& openRaster) {
    // params is a copy, so the caller's output path stays as it was.
    params.OutputPath = QFile::encodeName(outputPath).toStdString();
    core::RunProgress progress;
    testsupport::SilentObserver observer;
    if (openRaster) {
        core::runGeneration(params, progress, observer, openRaster);
    } else {
        core::runGeneration(params, progress, observer);
    }
    return readFile(outputPath);
}

bool lockedByARun(const QString& path) {
    struct stat info {};
    // A file that does not exist yet counts as not locked, so a caller can poll before the run has
    // created it.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return false;
    }
    // A line reads "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; the inode ends the sixth field.
    const QByteArray inode = ':' + QByteArray::number(static_cast<qulonglong>(info.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The size check skips the empty piece after the last newline. The colon in front of the
        // inode keeps 5678 from matching 15678. A waiting request has "->" as its second field and
        // so does not count as a held lock.
        if (fields.size() > 5 && fields[1] == "FLOCK" && fields[5].endsWith(inode)) {
            return true;
        }
    }
    return false;
}

BoxCloser::BoxCloser() {
    // A modal box blocks the code that opened it but runs an event loop of its own, in which this
    // timer still fires.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        // Recorded before the click, which closes the box.
        shown = ShownBox{box->windowTitle(), box->text(), box->button(QMessageBox::Ok) != nullptr,
                         box->button(QMessageBox::Abort) != nullptr,
                         box->defaultButton() == box->button(QMessageBox::Ok)};
        ++boxes;
        box->button(QMessageBox::Ok)->click();
    });
    m_timer.start(10);
}

} // namespace uitest
