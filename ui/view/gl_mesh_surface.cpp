/*
 * Draws the mesh of a MeshViewWidget with OpenGL, as a child widget that reads mesh, picture,
 * camera and the edge switch from that view. A changed mesh is only marked by meshChanged; the
 * next paintGL uploads it, since GL calls need the context current. Each upload frees the old
 * buffers first, and the edge lines are built only once a frame shows them. The buffers and the
 * texture belong to the context, so they are released both when the widget dies and when its
 * context does.
 */
#include "ui/view/gl_mesh_surface.h"

#include "core/view_render.h"
#include "ui/view/mesh_view_widget.h"

#include <cmath>
#include <vector>

namespace ui {

namespace {

// The same lighting as the software picture: the light is fixed to the viewer, both faces lit
// alike, the picture's colours taken as they are.
constexpr const char* kVertexShader = R"(
attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec2 a_uv;
uniform mat4 u_viewProjection;
varying vec3 v_normal;
varying vec3 v_world;
varying vec2 v_uv;
void main() {
    v_normal = a_normal;
    v_world = a_position;
    v_uv = a_uv;
    gl_Position = u_viewProjection * vec4(a_position, 1.0);
}
)";

// One program serves both passes: the edge pass leaves early with a flat colour. Interpolation
// between vertices shortens a normal, so it is scaled back to length 1 here; a zero normal cannot
// be scaled and is replaced by the direction to the eye. Turning the normal towards the eye is
// what lights both faces alike.
constexpr const char* kFragmentShader = R"(
uniform vec3 u_eye;
uniform vec3 u_light;
uniform vec3 u_surface;
uniform vec3 u_edge;
uniform float u_ambient;
uniform float u_diffuse;
uniform int u_useDrape;
uniform int u_edgePass;
uniform sampler2D u_drape;
varying vec3 v_normal;
varying vec3 v_world;
varying vec2 v_uv;
void main() {
    if (u_edgePass == 1) {
        gl_FragColor = vec4(u_edge, 1.0);
        return;
    }
    vec3 n = v_normal;
    float length2 = dot(n, n);
    n = length2 > 0.0 ? n * inversesqrt(length2) : normalize(u_eye - v_world);
    if (dot(n, u_eye - v_world) < 0.0) {
        n = -n;
    }
    vec3 base = u_useDrape == 1 ? texture2D(u_drape, v_uv).rgb : u_surface;
    float light = u_ambient + u_diffuse * max(dot(n, u_light), 0.0);
    gl_FragColor = vec4(min(base * light, vec3(1.0)), 1.0);
}
)";

// Returns a times b, so b acts on a point first. Matrices are stored column by column: row 1 of
// column 2 is element 2 * 4 + 1 = 9.
core::Mat4f multiplied(const core::Mat4f& a, const core::Mat4f& b) {
    core::Mat4f product{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a[static_cast<std::size_t>(k * 4 + row)] * b[static_cast<std::size_t>(column * 4 + k)];
            }
            product[static_cast<std::size_t>(column * 4 + row)] = sum;
        }
    }
    return product;
}

core::Vec3f normalised(const core::Vec3f& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector comes back unchanged rather than being divided by zero.
    return length > 0.0f ? core::Vec3f{v[0] / length, v[1] / length, v[2] / length} : v;
}

// The light, given in the viewer's frame, in the mesh's frame.
core::Vec3f lightInWorld(const core::ViewCamera& camera) {
    const core::Vec3f light = normalised(core::kViewLightInCamera);
    const core::Vec3f right = camera.right();
    const core::Vec3f up = camera.screenUp();
    const core::Vec3f forward = camera.forward();
    core::Vec3f world{};
    for (std::size_t i = 0; i < 3; ++i) {
        // The viewer looks along the negative third axis, hence the minus: a light of (0, 0, 1)
        // becomes -forward, which points from the mesh back to the viewer.
        world[i] = light[0] * right[i] + light[1] * up[i] - light[2] * forward[i];
    }
    return normalised(world);
}

QVector3D vector(const core::Vec3f& v) {
    return {v[0], v[1], v[2]};
}

// Brings bytes to the shader's range of 0 to 1: 255 becomes 1.0 and 51 becomes 0.2.
QVector3D colour(const core::Rgb8& rgb) {
    return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
}

// Every triangle's three edges as lines; an edge two triangles share is drawn twice, which looks
// the same and costs less than finding the pairs.
std::vector<std::uint32_t> edgeLines(const std::vector<std::uint32_t>& triangles) {
    std::vector<std::uint32_t> lines;
    lines.reserve(triangles.size() * 2);
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const std::uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        lines.insert(lines.end(), {a, b, b, c, c, a});
    }
    return lines;
}

} // namespace

GlMeshSurface::GlMeshSurface(MeshViewWidget* view) : QOpenGLWidget(view), m_view(view) {
    setObjectName(QStringLiteral("gl_MeshSurface"));
    // Mouse events pass to the view underneath and this widget takes no focus, so input handling
    // stays in one place.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

GlMeshSurface::~GlMeshSurface() {
    // The base class destroys the context after this object's members are gone: the buffers are
    // freed here, and the context's last signal must not reach them again.
    disconnect(m_contextGone);
    // False before initializeGL has run and after the context went; in both cases there is nothing
    // to free and no context to make current.
    if (m_glReady) {
        makeCurrent();
        releaseBuffers();
        doneCurrent();
    }
}

// Makes no GL call, so it may run without a current context. Several changes before the next frame
// cost a single upload.
void GlMeshSurface::meshChanged() {
    m_uploadPending = true;
    update();
}

void GlMeshSurface::initializeGL() {
    initializeOpenGLFunctions();
    m_program.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
    m_program.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    // Locations take effect only when bound before link. The numbers 0, 1 and 2 are the ones
    // paintGL uses to feed the attributes.
    m_program.bindAttributeLocation("a_position", 0);
    m_program.bindAttributeLocation("a_normal", 1);
    m_program.bindAttributeLocation("a_uv", 2);
    m_program.link();
    m_glReady = true;
    // A new context holds none of the old data, so the mesh must go up again even if it has not
    // changed.
    m_uploadPending = true;
    // The context is remade when the widget moves to another top-level window.
    m_contextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        // Buffers can be deleted only while their context is current, and this signal is the last
        // chance. Clearing m_glReady then keeps the destructor from releasing them again.
        makeCurrent();
        releaseBuffers();
        m_glReady = false;
        doneCurrent();
    });
}

// Needs the context current. It can be called repeatedly: buffers not created are left alone, and
// the zeroed counts make paintGL draw nothing and rebuild the edge lines when next wanted.
void GlMeshSurface::releaseBuffers() {
    for (QOpenGLBuffer* buffer : {&m_positions, &m_normals, &m_uvs, &m_triangles, &m_edgeLines}) {
        buffer->destroy();
    }
    if (m_texture != 0) {
        glDeleteTextures(1, &m_texture);
        m_texture = 0;
    }
    m_triangleIndices = 0;
    m_edgeIndices = 0;
}

void GlMeshSurface::upload() {
    releaseBuffers();
    // Cleared before the mesh is checked, so a view without a mesh does not repeat this every
    // frame; the buffers stay empty until meshChanged is called.
    m_uploadPending = false;
    if (!m_view->mesh()) {
        return;
    }
    const auto fill = [](QOpenGLBuffer& buffer, const auto& values) {
        buffer.create();
        buffer.bind();
        buffer.allocate(values.data(), static_cast<int>(values.size() * sizeof(values[0])));
        buffer.release();
    };
    fill(m_positions, m_view->mesh()->positions);
    fill(m_normals, m_view->mesh()->normals);
    // Without texture coordinates m_uvs stays uncreated, which is how paintGL knows to use a
    // constant instead.
    if (!m_view->mesh()->uvs.empty()) {
        fill(m_uvs, m_view->mesh()->uvs);
    }
    fill(m_triangles, m_view->mesh()->indices);
    m_triangleIndices = static_cast<GLsizei>(m_view->mesh()->indices.size());
    if (m_view->draped()) {
        uploadDrape();
    }
}

void GlMeshSurface::uploadDrape() {
    GLint largest = 2048;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    // This format keeps its bytes in the order red, green, blue, alpha on every platform, which is
    // what GL_RGBA with GL_UNSIGNED_BYTE reads.
    QImage picture = m_view->drape().convertToFormat(QImage::Format_RGBA8888);
    // A picture beyond the driver's limit would be refused, so it is shrunk in proportion: with a
    // limit of 4096, 8000 x 2000 becomes 4096 x 1024.
    if (picture.width() > largest || picture.height() > largest) {
        picture = picture.scaled(largest, largest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4); // RGBA rows are always whole words
    // Rows go up as they are, top first: a texture coordinate v of 0 is the picture's top row.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width(), picture.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.constBits());
    // Must be set: the default minifying filter expects mipmaps, and without them the texture
    // would count as incomplete and not show the picture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps the filter from blending a border pixel with the opposite side of the
    // picture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GlMeshSurface::paintGL() {
    const QVector3D background = colour(core::kViewBackground);
    glClearColor(background.x(), background.y(), background.z(), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (m_uploadPending) {
        upload();
    }
    // The background is cleared by now, so a view with nothing to draw shows it plain. These
    // frames do not emit frameDrawn.
    if (m_view->mesh() == nullptr || m_triangleIndices == 0 || !m_program.isLinked()) {
        return;
    }
    // Built on the first frame that shows edges and kept until releaseBuffers zeroes the count, so
    // switching edges off and on costs nothing more.
    if (m_view->edges() && m_edgeIndices == 0) {
        const std::vector<std::uint32_t> lines = edgeLines(m_view->mesh()->indices);
        m_edgeLines.create();
        m_edgeLines.bind();
        m_edgeLines.allocate(lines.data(), static_cast<int>(lines.size() * sizeof(lines[0])));
        m_edgeLines.release();
        m_edgeIndices = static_cast<GLsizei>(lines.size());
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Back faces are drawn as well, since the shader lights whichever side is seen.
    glDisable(GL_CULL_FACE);
    m_program.bind();
    const core::ViewCamera& camera = m_view->camera();
    const core::Mat4f viewProjection = multiplied(camera.projectionMatrix(m_view->aspect()), camera.viewMatrix());
    // GL_FALSE asks for no transposing: multiplied already stores by column, as OpenGL expects.
    glUniformMatrix4fv(m_program.uniformLocation("u_viewProjection"), 1, GL_FALSE, viewProjection.data());
    m_program.setUniformValue("u_eye", vector(camera.eye()));
    // The shader compares the light with normals in the mesh's frame, so it is turned into that
    // frame for each frame's camera.
    m_program.setUniformValue("u_light", vector(lightInWorld(camera)));
    m_program.setUniformValue("u_surface", colour(core::kViewSurface));
    m_program.setUniformValue("u_edge", colour(core::kViewEdge));
    m_program.setUniformValue("u_ambient", core::kViewAmbient);
    m_program.setUniformValue("u_diffuse", core::kViewDiffuse);
    m_program.setUniformValue("u_useDrape", m_texture != 0 ? 1 : 0);
    // The sampler takes the texture unit's number, 0, matching GL_TEXTURE0 below, not the
    // texture's own id.
    m_program.setUniformValue("u_drape", 0);

    // setAttributeBuffer ties the attribute to the buffer bound at that moment, so each bind must
    // come right before its own attribute's setup.
    m_positions.bind();
    m_program.enableAttributeArray(0);
    m_program.setAttributeBuffer(0, GL_FLOAT, 0, 3);
    m_normals.bind();
    m_program.enableAttributeArray(1);
    m_program.setAttributeBuffer(1, GL_FLOAT, 0, 3);
    if (m_uvs.isCreated()) {
        m_uvs.bind();
        m_program.enableAttributeArray(2);
        m_program.setAttributeBuffer(2, GL_FLOAT, 0, 2);
    } else {
        // With the array off, every vertex gets the constant (0, 0), and no buffer is read for
        // this attribute.
        m_program.disableAttributeArray(2);
        m_program.setAttributeValue(2, 0.0f, 0.0f);
    }
    if (m_texture != 0) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_texture);
    }
    drawMesh(false);
    if (m_view->edges()) {
        drawMesh(true);
    }
    m_program.disableAttributeArray(0);
    m_program.disableAttributeArray(1);
    m_program.disableAttributeArray(2);
    QOpenGLBuffer::release(QOpenGLBuffer::VertexBuffer);
    m_program.release();
    emit m_view->frameDrawn();
}

void GlMeshSurface::drawMesh(bool edgePass) {
    // Needs the program bound, as paintGL leaves it; the same vertex attributes serve both passes
    // and only the index buffer differs.
    m_program.setUniformValue("u_edgePass", edgePass ? 1 : 0);
    if (edgePass) {
        m_edgeLines.bind();
        // The null pointer is an offset of 0 into the bound index buffer, so that buffer must stay
        // bound until the draw call is made.
        glDrawElements(GL_LINES, m_edgeIndices, GL_UNSIGNED_INT, nullptr);
        m_edgeLines.release();
        return;
    }
    // The surface is pushed back a little so the edges over it win the depth test.
    glEnable(GL_POLYGON_OFFSET_FILL);
    // The offset applies to filled polygons only, so the lines keep their true depth. It is
    // switched off again afterwards so that it does not reach later drawing.
    glPolygonOffset(1.0f, 1.0f);
    m_triangles.bind();
    glDrawElements(GL_TRIANGLES, m_triangleIndices, GL_UNSIGNED_INT, nullptr);
    m_triangles.release();
    glDisable(GL_POLYGON_OFFSET_FILL);
}

} // namespace ui
