// The mesh file of a run: its save dialog and the path suggested for it.
#pragma once

#include "core/mesh_formats.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace ui {

// ".obj", ".glb".
QString meshExtension(core::MeshFormat format);

// The save dialog's filters, one per format in the format table's order: "Wavefront OBJ text (*.obj)".
QStringList meshFileFilters();

// Where the mesh of image goes by default: beside it with format's extension, or under the same
// name in lastFolder when the image's folder cannot be written and a last folder is known.
QString suggestedOutputPath(const QString& image, core::MeshFormat format, const QString& lastFolder,
                            bool imageFolderWritable);

// The save dialog over parent, on suggested with its format's filter (filters joined by ";;"); it
// adds the selected filter's extension to a name typed without one before it asks whether to
// replace that file. Nothing when cancelled.
std::optional<QString> askForMeshFile(QWidget* parent, const QString& suggested, const QString& filter);

} // namespace ui
