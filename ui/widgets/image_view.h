// ImageView: a picture stretched to fit its view, centred, with nothing drawn around it.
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
    // Replaces the picture and redraws; a null image empties the view.
    void setImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    // m_image smoothly scaled to the last drawn rectangle in device pixels, made once per size.
    QPixmap m_scaled;
};

} // namespace ui
