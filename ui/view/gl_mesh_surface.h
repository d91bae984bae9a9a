// GlMeshSurface: the OpenGL drawing of a MeshViewWidget's mesh, camera and edges, lit as the
// core's software picture is. It takes no input: the mouse and keys go to the view around it.
#pragma once

#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>

namespace ui {

class MeshViewWidget;

class GlMeshSurface : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT

public:
    explicit GlMeshSurface(MeshViewWidget* view);
    ~GlMeshSurface() override;

    // The view has another mesh or picture: its buffers are made anew at the next frame.
    void meshChanged();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void upload();
    void uploadDrape();
    void releaseBuffers();
    void drawMesh(bool edgePass);

    MeshViewWidget* m_view;
    QMetaObject::Connection m_contextGone; // frees the buffers before a context is remade
    bool m_uploadPending = true;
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
};

} // namespace ui
