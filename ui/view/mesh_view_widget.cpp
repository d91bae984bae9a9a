/*
 * Shows a mesh through a camera that the input handlers turn, move and zoom, and draws it with an
 * OpenGL child or in software. The constructor chooses the way once; a null m_surface means
 * software from then on. Changes to the mesh, camera or edges end in changed(), which drops the
 * cached software picture and asks for a repaint. The software path then runs from paintEvent to
 * softwareFrame, which renders anew only when the cache does not fit.
 */
#include "ui/view/mesh_view_widget.h"

#include "core/view_render.h"
#include "ui/view/gl_mesh_surface.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace ui {

namespace {

constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
constexpr float kKeyTurn = 5.0f * kDegree; // an arrow key turns by this much
constexpr float kKeyMove = 0.05f;          // Shift+arrow moves by this fraction of the view's height
constexpr float kZoomStep = 0.9f;          // one wheel notch, or one press of + or -

core::RgbImage rgbImage(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    core::RgbImage image;
    image.width = rgb.width();
    image.height = rgb.height();
    image.rgb.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
    // Rows are copied one by one because QImage pads each to a multiple of four bytes while the
    // target is packed: a picture 5 pixels wide has 15 bytes of colour in a 16-byte row.
    for (int y = 0; y < image.height; ++y) {
        std::copy_n(rgb.constScanLine(y), static_cast<std::size_t>(image.width) * 3,
                    image.rgb.begin() + static_cast<std::ptrdiff_t>(y) * image.width * 3);
    }
    return image;
}

} // namespace

bool MeshViewWidget::openGlAvailable() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) {
        return false;
    }
    context.doneCurrent();
    return true;
}

MeshViewWidget::MeshViewWidget(QWidget* parent, Drawing drawing) : QWidget(parent) {
    setObjectName(QStringLiteral("view_Mesh"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 120);
    if (drawing == Drawing::Automatic && openGlAvailable()) {
        m_surface = new GlMeshSurface(this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_surface);
    }
}

MeshViewWidget::~MeshViewWidget() = default;

void MeshViewWidget::setMesh(std::shared_ptr<const core::ViewMesh> mesh, const QImage& drape) {
    m_mesh = std::move(mesh);
    m_drape = drape;
    m_drapeUsed = m_mesh && !m_mesh->uvs.empty() && !drape.isNull();
    if (m_surface != nullptr) {
        m_surface->meshChanged();
    }
    // Comes last because the first camera is worked out from the new mesh; it asks for the repaint
    // as well.
    resetView();
}

void MeshViewWidget::setEdges(bool on) {
    // Ends the echo when a checkable control is connected both ways, and saves a redraw.
    if (on == m_edges) {
        return;
    }
    m_edges = on;
    emit edgesChanged(on);
    changed();
}

void MeshViewWidget::resetView() {
    if (m_mesh) {
        m_camera = core::firstCamera(*m_mesh, aspect());
    }
    changed();
}

void MeshViewWidget::orbitTo(float yaw, float pitch) {
    // Starting from the first camera makes the angles absolute: a second call with the same values
    // does not turn the mesh further.
    resetView();
    m_camera.orbit(yaw, pitch);
    changed();
}

float MeshViewWidget::aspect() const noexcept {
    return height() > 0 ? static_cast<float>(width()) / static_cast<float>(height()) : 1.0f;
}

void MeshViewWidget::changed() {
    m_softwareFrame = QImage();
    if (m_surface != nullptr) {
        // The surface needs a request of its own, as this widget's paintEvent draws nothing when
        // there is one.
        m_surface->update();
    }
    update();
}

QImage MeshViewWidget::grabFrame() {
    return m_surface != nullptr ? m_surface->grabFramebuffer() : softwareFrame();
}

QImage MeshViewWidget::softwareFrame() {
    // Device pixels, not widget units: 800 by 600 at a ratio of 2 renders 1600 by 1200. A resize
    // therefore misses the cache without a call to changed().
    const QSize pixels = size() * devicePixelRatio();
    if (m_softwareFrame.size() == pixels || pixels.isEmpty()) {
        return m_softwareFrame;
    }
    QImage frame(pixels, QImage::Format_RGB888);
    if (!m_mesh) {
        const core::Rgb8 background = core::kViewBackground;
        frame.fill(QColor(background[0], background[1], background[2]));
        return frame;
    }
    core::RenderOptions options;
    options.width = pixels.width();
    options.height = pixels.height();
    options.edges = m_edges;
    core::RgbImage drape;
    if (m_drapeUsed) {
        drape = rgbImage(m_drape);
        options.drape = &drape;
    }
    const core::RgbImage picture = core::renderView(*m_mesh, m_camera, options);
    for (int y = 0; y < picture.height; ++y) {
        std::copy_n(picture.rgb.begin() + static_cast<std::ptrdiff_t>(y) * picture.width * 3,
                    static_cast<std::size_t>(picture.width) * 3, frame.scanLine(y));
    }
    frame.setDevicePixelRatio(devicePixelRatio());
    m_softwareFrame = frame;
    return frame;
}

void MeshViewWidget::paintEvent(QPaintEvent*) {
    if (m_surface != nullptr) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(rect(), softwareFrame());
    if (m_mesh) {
        emit frameDrawn();
    }
}

void MeshViewWidget::mousePressEvent(QMouseEvent* event) {
    m_lastMouse = event->position().toPoint();
    // The button and the kind of drag are fixed at the press, so pressing or letting go of Shift
    // midway changes nothing.
    m_dragButton = event->button();
    // The left button turns; the right or middle one, or the left with Shift, moves.
    m_panDrag = m_dragButton != Qt::LeftButton || (event->modifiers() & Qt::ShiftModifier);
    event->accept();
}

void MeshViewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragButton == Qt::NoButton || !m_mesh) {
        return;
    }
    const QPoint point = event->position().toPoint();
    const QPoint delta = point - m_lastMouse;
    m_lastMouse = point;
    // Both axes are measured against the height, so a pixel counts the same in either direction.
    // In a view 600 high, 300 pixels make a move of 0.5 or a quarter turn. The lower bound of 1
    // avoids dividing by zero.
    const float side = static_cast<float>(std::max(1, height()));
    if (m_panDrag) {
        m_camera.pan(-static_cast<float>(delta.x()) / side, static_cast<float>(delta.y()) / side);
    } else {
        // Dragging across the view's height turns half a turn.
        const float perPixel = std::numbers::pi_v<float> / side;
        m_camera.orbit(-static_cast<float>(delta.x()) * perPixel, static_cast<float>(delta.y()) * perPixel);
    }
    changed();
}

void MeshViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    // With two buttons down the last one pressed owns the drag, so releasing the other leaves it
    // going.
    if (event->button() == m_dragButton) {
        m_dragButton = Qt::NoButton;
    }
}

void MeshViewWidget::wheelEvent(QWheelEvent* event) {
    // Qt counts 120 for a notch: 240 gives 2 notches and a factor of 0.81, -120 gives 1/0.9 or
    // about 1.11, and finer wheels give fractions of a notch.
    const float notches = static_cast<float>(event->angleDelta().y()) / 120.0f;
    if (m_mesh && notches != 0.0f) {
        m_camera.zoom(std::pow(kZoomStep, notches));
        changed();
    }
    event->accept();
}

void MeshViewWidget::keyPressEvent(QKeyEvent* event) {
    const bool move = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        // Shift+arrow moves as a drag in the arrow's direction does: Left and a drag to the left
        // both pan by a positive x.
        move ? m_camera.pan(kKeyMove, 0.0f) : m_camera.orbit(kKeyTurn, 0.0f);
        break;
    case Qt::Key_Right:
        move ? m_camera.pan(-kKeyMove, 0.0f) : m_camera.orbit(-kKeyTurn, 0.0f);
        break;
    case Qt::Key_Up:
        move ? m_camera.pan(0.0f, -kKeyMove) : m_camera.orbit(0.0f, kKeyTurn);
        break;
    case Qt::Key_Down:
        move ? m_camera.pan(0.0f, kKeyMove) : m_camera.orbit(0.0f, -kKeyTurn);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_PageUp:
        m_camera.zoom(kZoomStep);
        break;
    case Qt::Key_Minus:
    case Qt::Key_PageDown:
        m_camera.zoom(1.0f / kZoomStep);
        break;
    case Qt::Key_Home:
    case Qt::Key_0:
        resetView();
        // Returns rather than breaks, as resetView has already called changed().
        return;
    default:
        // The base class ignores the key, so it goes on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    changed();
}

} // namespace ui
