// MeshViewWindow: a window of its own that shows a mesh file in 3D, the last mesh the main window
// made or any OBJ, STL, PLY, glTF or GLB file opened from it, within a triangle budget.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QLabel;

namespace core {
struct ViewMesh;
}

namespace ui {

class MeshViewLoader;
class MeshViewWidget;

class MeshViewWindow : public QWidget {
    Q_OBJECT

public:
    // The most triangles drawn; a larger file is shown simplified, and the title says so.
    static constexpr std::uint64_t kTriangleBudget = 1'000'000;

    explicit MeshViewWindow(QWidget* parent = nullptr);
    ~MeshViewWindow() override;

    // Reads path in the background and shows it once read. source is the picture the mesh was
    // made from: it is draped on a mesh with texture coordinates that carries no picture of its own.
    void openMesh(const QString& path, const QImage& source = {});
    // The file shown or being read.
    const QString& path() const noexcept { return m_path; }
    MeshViewWidget* view() const noexcept { return m_view; }
    // The line under the view: the hints, the reading's progress or why a file cannot be shown.
    QString statusText() const;

    // Asks the user for a mesh file, or nothing when the user cancels; tests put their own answer here.
    std::function<std::optional<QString>()> chooseFile;
    // Asks with chooseFile and shows the file chosen.
    void chooseAndOpen();

signals:
    void meshShown();
    void meshFailed(const QString& message);

private:
    void showMesh(std::shared_ptr<const core::ViewMesh> mesh);
    void showFailure(const QString& message);
    void showHints();

    MeshViewWidget* m_view = nullptr;
    MeshViewLoader* m_loader = nullptr;
    QLabel* m_status = nullptr;
    QAction* m_edges = nullptr;
    QString m_path;
    QImage m_source;
};

} // namespace ui
