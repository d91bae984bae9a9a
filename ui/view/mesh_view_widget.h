// MeshViewWidget: a mesh seen through an orbit camera that the mouse and keyboard turn, move and
// zoom. It draws with OpenGL where the display has it (GlMeshSurface) and otherwise with the
// core's software renderer, lit alike either way.
#pragma once

#include "core/view_camera.h"
#include "core/view_mesh.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <memory>

namespace ui {

class GlMeshSurface;

class MeshViewWidget : public QWidget {
    Q_OBJECT

public:
    enum class Drawing { Automatic, Software };

    explicit MeshViewWidget(QWidget* parent = nullptr, Drawing drawing = Drawing::Automatic);
    ~MeshViewWidget() override;

    // Whether a context of this display's OpenGL can be made and used.
    static bool openGlAvailable();
    bool drawsWithOpenGl() const noexcept { return m_surface != nullptr; }

    // Shows mesh from its first camera; drape is laid on it through its texture coordinates, when
    // it has them and drape is not null.
    void setMesh(std::shared_ptr<const core::ViewMesh> mesh, const QImage& drape = {});
    const core::ViewMesh* mesh() const noexcept { return m_mesh.get(); }
    const std::shared_ptr<const core::ViewMesh>& sharedMesh() const noexcept { return m_mesh; }
    const QImage& drape() const noexcept { return m_drape; }
    bool draped() const noexcept { return m_drapeUsed; }

    void setEdges(bool on);
    bool edges() const noexcept { return m_edges; }
    // Back to the first camera.
    void resetView();
    // The first camera turned by yaw and pitch (radians) about the mesh.
    void orbitTo(float yaw, float pitch);
    const core::ViewCamera& camera() const noexcept { return m_camera; }
    float aspect() const noexcept;

    // The view as it is drawn now.
    QImage grabFrame();

    QSize sizeHint() const override { return {800, 600}; }

signals:
    // A frame with a mesh in it was drawn.
    void frameDrawn();
    void edgesChanged(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class GlMeshSurface;
    void changed();
    QImage softwareFrame();

    std::shared_ptr<const core::ViewMesh> m_mesh;
    QImage m_drape;
    core::ViewCamera m_camera;
    bool m_edges = false;
    bool m_drapeUsed = false;
    GlMeshSurface* m_surface = nullptr;
    QImage m_softwareFrame; // the last picture drawn in software, while nothing changed

    QPoint m_lastMouse;
    Qt::MouseButton m_dragButton = Qt::NoButton;
    bool m_panDrag = false;
};

} // namespace ui
