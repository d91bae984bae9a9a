// What the window says about a run that failed, or that "Generate" could not start.
#include "ui/run_messages.h"

#include "core/generation.h"
#include "ui/picture_loader.h"

#include <QFileInfo>

namespace ui {

QString failureExplanation(const core::Error& failure, const std::string& explanation, const std::string& image) {
    // An output failure is told by its type, not its words; without that test the image's name
    // would be put in front of a message about another file.
    if (image.empty() || dynamic_cast<const core::OutputError*>(&failure) != nullptr ||
        explanation.find(image) != std::string::npos) {
        return QString::fromStdString(explanation);
    }
    return QString::fromStdString(image + ": " + explanation);
}

std::optional<StartRefusal> startRefusal(const QString& fileName) {
    if (fileName.isEmpty()) {
        return StartRefusal{QStringLiteral("Open an image first"),
                            QStringLiteral("No image is open: press \"Open\" and choose the BMP file to mesh")};
    }
    const std::string path = nativePath(fileName);
    const std::string problem = core::imageFileProblem(path);
    // An empty problem means that a run can start; any other text is the reason for the refusal.
    if (problem.empty()) {
        return std::nullopt;
    }
    // The short label depends only on whether something exists at the path, a folder for instance;
    // the full reason comes from problem.
    const QString text = QFileInfo::exists(fileName) ? QStringLiteral("Image not a file")
                                                     : QStringLiteral("Image not found");
    return StartRefusal{text, QString::fromStdString(path + ": " + problem)};
}

} // namespace ui
