// MeshViewWidget: draws a mesh with OpenGL, lit as the offscreen picture is, and turns, moves and
// zooms the camera by mouse and keyboard.
#pragma once

#include "core/view_camera.h"
#include "core/view_mesh.h"

#include <QImage>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QPoint>

#include <memory>

namespace ui {

class MeshViewWidget : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT

public:
    explicit MeshViewWidget(QWidget* parent = nullptr);
    ~MeshViewWidget() override;

    // Shows mesh from its first camera; drape is laid on it through its texture coordinates, when
    // it has them and drape is not null.
    void setMesh(std::shared_ptr<const core::ViewMesh> mesh, const QImage& drape = {});
    const core::ViewMesh* mesh() const noexcept { return m_mesh.get(); }
    bool draped() const noexcept { return m_drapeUsed; }

    void setEdges(bool on);
    bool edges() const noexcept { return m_edges; }
    // Back to the first camera.
    void resetView();
    const core::ViewCamera& camera() const noexcept { return m_camera; }
    // Turns the first camera by yaw and pitch (radians) about the mesh.
    void orbitTo(float yaw, float pitch);

    QSize sizeHint() const override { return {800, 600}; }

signals:
    // A frame with a mesh in it was drawn.
    void frameDrawn();
    void edgesChanged(bool on);

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void upload();
    void uploadDrape();
    void releaseBuffers();
    void drawMesh(bool edgePass);
    float aspect() const noexcept;

    std::shared_ptr<const core::ViewMesh> m_mesh;
    QImage m_drape;
    core::ViewCamera m_camera;
    bool m_edges = false;
    bool m_drapeUsed = false;
    bool m_uploadPending = false;
    bool m_glReady = false;

    QOpenGLShaderProgram m_program;
    QOpenGLBuffer m_positions{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_normals{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_uvs{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_triangles{QOpenGLBuffer::IndexBuffer};
    QOpenGLBuffer m_edgeLines{QOpenGLBuffer::IndexBuffer}; // made when edges are first shown
    GLuint m_texture = 0;
    GLsizei m_triangleIndices = 0;
    GLsizei m_edgeIndices = 0;

    QPoint m_lastMouse;
    Qt::MouseButton m_dragButton = Qt::NoButton;
    bool m_panDrag = false;
};

} // namespace ui
