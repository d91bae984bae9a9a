// ImageView: a picture stretched to fit its view, centred, with nothing drawn around it.
#include "ui/widgets/image_view.h"

#include <QPainter>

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
    update();
}

void ImageView::paintEvent(QPaintEvent* /*event*/) {
    const QRect target = fittedRect(m_image.size(), contentsRect().size()).translated(contentsRect().topLeft());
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
}

} // namespace ui
