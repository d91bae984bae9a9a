/*
 * Builds the window around a mesh view, with a toolbar above and a status line below, and carries
 * a file from choice to display. openMesh records the path and picture and starts the loader,
 * whose signals lead to showMesh or showFailure. Both name the file by m_path, which fits the
 * result because the loader drops those of an earlier read. The status line shows progress, an
 * error or the hints, one at a time.
 */
#include "ui/view/mesh_view_window.h"

#include "core/view_mesh.h"
#include "ui/view/mesh_view_loader.h"
#include "ui/view/mesh_view_widget.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr const char* kHints =
    "Drag: turn · Right-drag or Shift+drag: move · Wheel or +/−: zoom · "
    "Arrows: turn · Shift+arrows: move · E: edges · Home: first view";

QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace

MeshViewWindow::MeshViewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frm_MeshView"));
    // Closing deletes the window, so it must be made with new, and a plain pointer to it must not
    // be used after that. The loader is its child and goes with it, abandoning its read.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("3D view"));
    resize(960, 720);

    auto* tools = new QToolBar(this);
    QAction* open = tools->addAction(QStringLiteral("&Open…"));
    open->setObjectName(QStringLiteral("act_OpenMesh"));
    open->setShortcut(QKeySequence::Open);
    open->setToolTip(QStringLiteral("Show another mesh file: OBJ, STL, PLY, glTF or GLB (Ctrl+O)"));
    m_edges = tools->addAction(QStringLiteral("&Edges"));
    m_edges->setObjectName(QStringLiteral("act_Edges"));
    m_edges->setCheckable(true);
    m_edges->setShortcut(QKeySequence(Qt::Key_E));
    m_edges->setToolTip(QStringLiteral("Draw every triangle's edges over the surface (E)"));
    QAction* first = tools->addAction(QStringLiteral("&First view"));
    first->setObjectName(QStringLiteral("act_FirstView"));
    first->setToolTip(QStringLiteral("Back to the first view of the whole mesh (Home)"));
    QAction* close = tools->addAction(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("act_CloseView"));
    close->setShortcuts({QKeySequence::Close, QKeySequence(Qt::Key_Escape)});

    m_view = new MeshViewWidget(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lbl_ViewStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_loader = new MeshViewLoader(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);
    layout->addWidget(tools);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_status);
    m_status->setContentsMargins(8, 0, 8, 0);
    showHints();

    chooseFile = [this]() -> std::optional<QString> {
        const QString folder = m_path.isEmpty() ? QString() : QFileInfo(m_path).absolutePath();
        const QString chosen =
            QFileDialog::getOpenFileName(this, QStringLiteral("Open mesh"), folder,
                                         QStringLiteral("Meshes (*.obj *.stl *.ply *.gltf *.glb *.OBJ *.STL *.PLY "
                                                        "*.GLTF *.GLB);;All files (*)"));
        return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
    };
    connect(open, &QAction::triggered, this, &MeshViewWindow::chooseAndOpen);
    connect(m_edges, &QAction::toggled, m_view, &MeshViewWidget::setEdges);
    // Edges are linked both ways, so the button follows changes made on the view itself. The
    // circle ends because neither side signals when its value stays the same.
    connect(m_view, &MeshViewWidget::edgesChanged, m_edges, &QAction::setChecked);
    connect(first, &QAction::triggered, m_view, &MeshViewWidget::resetView);
    connect(close, &QAction::triggered, this, &QWidget::close);
    connect(m_loader, &MeshViewLoader::progress, this, [this](double fraction) {
        m_status->setText(QStringLiteral("Reading %1… %2%").arg(nameOf(m_path)).arg(qRound(fraction * 100.0)));
    });
    connect(m_loader, &MeshViewLoader::loaded, this, &MeshViewWindow::showMesh);
    connect(m_loader, &MeshViewLoader::failed, this, &MeshViewWindow::showFailure);
    // Lets the arrow keys work at once, without a click on the view first.
    m_view->setFocus();
}

MeshViewWindow::~MeshViewWindow() = default;

QString MeshViewWindow::statusText() const {
    return m_status->text();
}

void MeshViewWindow::openMesh(const QString& path, const QImage& source) {
    m_path = path;
    // Kept until the read ends, since only then is it known whether the file has a picture of its
    // own. Without a source, as from chooseAndOpen, the old picture is cleared and cannot land on
    // another mesh.
    m_source = source;
    setWindowTitle(QStringLiteral("%1 — 3D view").arg(nameOf(path)));
    m_status->setStyleSheet(QString());
    m_status->setText(QStringLiteral("Reading %1…").arg(nameOf(path)));
    m_status->setToolTip(path);
    m_loader->start(path, kTriangleBudget);
}

void MeshViewWindow::chooseAndOpen() {
    if (const std::optional<QString> chosen = chooseFile()) {
        openMesh(*chosen);
    }
}

void MeshViewWindow::showMesh(std::shared_ptr<const core::ViewMesh> mesh) {
    // The picture a file carries comes first; the image it was made from otherwise.
    QImage drape;
    if (!mesh->uvs.empty()) {
        if (!mesh->texture.bytes.empty()) {
            drape = QImage::fromData(reinterpret_cast<const uchar*>(mesh->texture.bytes.data()),
                                     static_cast<int>(mesh->texture.bytes.size()));
        }
        // fromData gives a null image for bytes it cannot decode, so such a file falls back to the
        // source too. If that is null as well, the view shows the mesh without a drape.
        if (drape.isNull()) {
            drape = m_source;
        }
    }
    // The title is built before the mesh is moved into the view, since the pointer is null
    // afterwards.
    setWindowTitle(
        QStringLiteral("%1 — %2 — 3D view").arg(nameOf(m_path), QString::fromStdString(core::viewTriangleText(*mesh))));
    m_view->setMesh(std::move(mesh), drape);
    showHints();
    emit meshShown();
}

// The view is not touched, so a mesh shown before stays on screen while the title names the file
// that failed.
void MeshViewWindow::showFailure(const QString& message) {
    setWindowTitle(QStringLiteral("%1 — 3D view").arg(nameOf(m_path)));
    m_status->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_status->setText(message);
    emit meshFailed(message);
}

void MeshViewWindow::showHints() {
    m_status->setStyleSheet(QString());
    QString hints = QString::fromUtf8(kHints);
    // The view is made with automatic drawing, so software here means that the trial of OpenGL
    // failed.
    if (!m_view->drawsWithOpenGl()) {
        hints += QStringLiteral(" · drawn in software: this display has no OpenGL");
    }
    m_status->setText(hints);
}

} // namespace ui
