// The mesh file of a run: its save dialog and the path suggested for it.
#include "ui/mesh_output.h"

#include "core/generation.h"
#include "core/mesh_formats.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <iterator>

namespace ui {

// Turns mesh formats into extensions and dialog filters, suggests an output path and asks the user
// for the final one. The filters follow the rows of core::kFormatRows, and askForMeshFile uses a
// format's numeric value as an index into them, so the enum, the table and the filter list must
// keep one order.
QString meshExtension(core::MeshFormat format) {
    return QLatin1Char('.') + QLatin1String(core::formatName(format));
}

QStringList meshFileFilters() {
    QStringList filters;
    for (const core::FormatRow& row : core::kFormatRows) {
        filters << QStringLiteral("%1 (*.%2)").arg(QLatin1String(row.description), QLatin1String(row.name));
    }
    return filters;
}

QString suggestedOutputPath(const QString& image, core::MeshFormat format, const QString& lastFolder,
                            bool imageFolderWritable) {
    const QString beside =
        QString::fromStdString(core::outputPathFor(image.toStdString(), meshExtension(format).toStdString().c_str()));
    if (imageFolderWritable || lastFolder.isEmpty()) {
        return beside;
    }
    // Only the folder changes: "/maps/hill.obj" with last folder "/out" becomes "/out/hill.obj".
    return QDir(lastFolder).filePath(QFileInfo(beside).fileName());
}

std::optional<QString> askForMeshFile(QWidget* parent, const QString& suggested, const QString& filter) {
    QFileDialog dialog(parent, QStringLiteral("Generate as"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = filter.split(QStringLiteral(";;"));
    dialog.setNameFilters(filters);
    const QFileInfo start(suggested);
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
    const auto suffixOf = [&filters](const QString& name) {
        // An unknown filter gives -1, which is raised to 0 and so means the first format; the
        // std::min below keeps a list longer than the table inside it.
        const auto index = static_cast<std::size_t>(std::max<qsizetype>(filters.indexOf(name), 0));
        return QLatin1String(core::kFormatRows[std::min(index, std::size(core::kFormatRows) - 1)].name);
    };
    const auto format = core::formatOfPath(suggested.toStdString()).value_or(core::MeshFormat::Obj);
    // value() gives an empty string for an index outside the list, where operator[] would not be
    // allowed.
    dialog.selectNameFilter(filters.value(static_cast<qsizetype>(format)));
    dialog.setDefaultSuffix(core::formatName(format));
    // Keeps the added extension in step with the chosen filter. The lambda refers to locals, which
    // outlive the dialog's exec().
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&](const QString& name) { dialog.setDefaultSuffix(suffixOf(name)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

} // namespace ui
