// ImageView: a picture stretched to fit its view, centred, with nothing drawn around it, and a
// rectangle the user may draw on it with the mouse.
#include "ui/widgets/image_view.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace ui {

QRect fittedRect(QSize pictureSize, QSize viewSize) {
    const std::int64_t w = pictureSize.width();
    const std::int64_t h = pictureSize.height();
    const std::int64_t cw = viewSize.width();
    const std::int64_t ch = viewSize.height();
    if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) {
        return {};
    }
    // 64-bit products: a picture side times the view side may exceed 32 bits.
    std::int64_t fitW = cw;
    std::int64_t fitH = h * cw / w;
    if (fitH > ch) {
        fitW = w * ch / h;
        fitH = ch;
    }
    return {static_cast<int>((cw - fitW) / 2), static_cast<int>((ch - fitH) / 2), static_cast<int>(fitW),
            static_cast<int>(fitH)};
}

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::setImage(const QImage& image) {
    m_image = image;
    m_scaled = QPixmap();
    m_sourceSize = image.size();
    setRegion({});
    update();
}

void ImageView::setSourceSize(QSize size) {
    m_sourceSize = size;
    setRegion(m_region);
}

void ImageView::setRegion(const QRect& region) {
    const QRect cut = region.intersected(QRect(QPoint(0, 0), m_sourceSize));
    const QRect shown = cut.width() > 0 && cut.height() > 0 ? cut : QRect();
    if (shown == m_region) {
        return;
    }
    m_region = shown;
    update();
    emit regionChanged(m_region);
}

QRect ImageView::pictureRect() const {
    return fittedRect(m_image.size(), contentsRect().size()).translated(contentsRect().topLeft());
}

QPoint ImageView::sourcePoint(QPoint point) const {
    const QRect target = pictureRect();
    if (target.isEmpty()) {
        return {};
    }
    // 64-bit products: a side of the file times a view coordinate may exceed 32 bits.
    auto along = [](int offset, int viewSide, int sourceSide) {
        const std::int64_t scaled = (static_cast<std::int64_t>(offset) * sourceSide + viewSide / 2) / viewSide;
        return static_cast<int>(std::clamp<std::int64_t>(scaled, 0, sourceSide));
    };
    return {along(point.x() - target.x(), target.width(), m_sourceSize.width()),
            along(point.y() - target.y(), target.height(), m_sourceSize.height())};
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pictureRect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_dragStart = sourcePoint(event->position().toPoint());
    setRegion({});
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    dragTo(event->position().toPoint());
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragTo(event->position().toPoint());
    m_dragging = false;
}

void ImageView::dragTo(QPoint point) {
    const QPoint end = sourcePoint(point);
    // Corners of pixels: the rectangle holds the pixels between the two corners.
    setRegion(QRect(QPoint(std::min(m_dragStart.x(), end.x()), std::min(m_dragStart.y(), end.y())),
                    QPoint(std::max(m_dragStart.x(), end.x()) - 1, std::max(m_dragStart.y(), end.y()) - 1)));
}

void ImageView::paintEvent(QPaintEvent* /*event*/) {
    const QRect target = pictureRect();
    if (target.isEmpty()) {
        return;
    }
    // Scaling once with Qt's smooth filter averages a shrunk picture instead of sampling it, and
    // scaling to device pixels keeps the picture sharp on a high-density screen.
    const qreal ratio = devicePixelRatioF();
    const QSize deviceSize = (QSizeF(target.size()) * ratio).toSize();
    if (m_scaled.size() != deviceSize) {
        m_scaled = QPixmap::fromImage(m_image.scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, m_scaled);
    if (m_region.isEmpty() || m_sourceSize.isEmpty()) {
        return;
    }
    // The region's outline in the view: dashes of black over yellow show on any picture.
    const double sx = double(target.width()) / m_sourceSize.width();
    const double sy = double(target.height()) / m_sourceSize.height();
    const QRectF outline(target.x() + m_region.x() * sx, target.y() + m_region.y() * sy, m_region.width() * sx,
                         m_region.height() * sy);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(255, 220, 0), 1));
    painter.drawRect(outline.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(outline.adjusted(0, 0, -1, -1));
}

void ImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
    }
    event->accept();
}

} // namespace ui
