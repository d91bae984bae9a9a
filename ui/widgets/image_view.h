// ImageView: a picture stretched to fit its view, centred, with nothing drawn around it, and a
// rectangle the user may draw on it with the mouse.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QWidget>

namespace ui {

// Where a picture of pictureSize goes in a view of viewSize: full view width and the height in
// proportion, or, when that is too high, full view height and the width in proportion; centred.
// Every division rounds toward zero. An empty rectangle when either size has a side of 0 or less.
QRect fittedRect(QSize pictureSize, QSize viewSize);

class ImageView : public QWidget {
    Q_OBJECT

public:
    explicit ImageView(QWidget* parent = nullptr);

    const QImage& image() const noexcept { return m_image; }
    // Replaces the picture and redraws; a null image empties the view. The drawn region is
    // cleared, and the picture's file is taken to be as large as the picture.
    void setImage(const QImage& image);

    // The size of the picture in its file (the picture shown may be shrunk); regions count in it.
    void setSourceSize(QSize size);
    QSize sourceSize() const noexcept { return m_sourceSize; }

    // The rectangle drawn with the left mouse button, in pixels of the picture's file, or an
    // empty one. A click without a drag clears it.
    QRect region() const noexcept { return m_region; }
    // Shows region, cut to the picture's file; an empty one clears it.
    void setRegion(const QRect& region);

signals:
    void regionChanged(const QRect& region);
    // The left button was double-clicked on the view.
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QRect pictureRect() const;
    // The pixel corner of the picture's file nearest to point, within the file.
    QPoint sourcePoint(QPoint point) const;
    void dragTo(QPoint point);

    QImage m_image;
    // m_image smoothly scaled to the last drawn rectangle in device pixels, made once per size.
    QPixmap m_scaled;
    QSize m_sourceSize;
    QRect m_region;
    bool m_dragging = false;
    QPoint m_dragStart; // in pixels of the picture's file
};

} // namespace ui
