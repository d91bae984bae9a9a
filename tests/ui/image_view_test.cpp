// ImageView: the fitting rectangle, and drawing the picture there and nothing else.
#include "ui/widgets/image_view.h"

#include <QtTest>

// Checks the fitting arithmetic on its own, as a table of picture sizes in a 256x256 view, and
// then what the widget paints. The painting tests render the view into a transparent image through
// drawn() and read single pixels, so a pixel with no alpha is one the view left alone.
class ImageViewTest : public QObject {
    Q_OBJECT

private:
    // The view drawn without any background, so that what it leaves out stays transparent.
    static QImage drawn(ui::ImageView& view) {
        QImage target(view.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels until it is filled.
        target.fill(Qt::transparent);
        // Empty flags replace the default ones, which would draw the window background and the
        // child widgets too.
        view.render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
        return target;
    }

private slots:
    void fitsThePicture_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("expected");
        // Worked by hand from h' = h*Cw/w, else w' = w*Ch/h, centred, all divisions truncated.
        QTest::newRow("512x384 shrinks to the width") << QSize(512, 384) << QRect(0, 32, 256, 192);
        // The full width would need a height of 300*256/100 = 768, too tall, so the width becomes
        // 100*256/300 = 85 and x is (256-85)/2 = 85.
        QTest::newRow("100x300 grows to the height") << QSize(100, 300) << QRect(85, 0, 85, 256);
        QTest::newRow("64x64 fills the view") << QSize(64, 64) << QRect(0, 0, 256, 256);
        QTest::newRow("300x100") << QSize(300, 100) << QRect(0, 85, 256, 85);
        QTest::newRow("200x300 truncates 170.67") << QSize(200, 300) << QRect(43, 0, 170, 256);
        QTest::newRow("300x200 truncates 170.67") << QSize(300, 200) << QRect(0, 43, 256, 170);
        QTest::newRow("1x1") << QSize(1, 1) << QRect(0, 0, 256, 256);
        // 1*256/257 truncates to 0, and the empty strip is still centred at y = 128.
        QTest::newRow("257x1 rounds to no height") << QSize(257, 1) << QRect(0, 128, 256, 0);
        QTest::newRow("1x100000 rounds to no width") << QSize(1, 100000) << QRect(128, 0, 0, 256);
        // 2^29 * 256 is 2^37, too large for 32 bits; divided by 2^30 it gives a height of 128.
        QTest::newRow("sides beyond 32-bit products") << QSize(1 << 30, 1 << 29) << QRect(0, 64, 256, 128);
        QTest::newRow("no width") << QSize(0, 10) << QRect();
        QTest::newRow("no height") << QSize(10, 0) << QRect();
    }
    void fitsThePicture() {
        QFETCH(QSize, picture);
        QFETCH(QRect, expected);
        QCOMPARE(ui::fittedRect(picture, QSize(256, 256)), expected);
    }

    void drawsThePictureInItsRectangleOnly() {
        ui::ImageView view;
        view.resize(256, 256);
        QImage red(512, 384, QImage::Format_RGB32);
        red.fill(qRgb(255, 0, 0));
        view.setImage(red);
        const QImage out = drawn(view);
        // The picture fits as 256x192 at y = 32, so it covers rows 32 to 223; rows 31 and 224 are
        // the first ones outside.
        for (const int x : {0, 128, 255}) {
            QCOMPARE(qAlpha(out.pixel(x, 31)), 0);
            QCOMPARE(out.pixel(x, 32), qRgb(255, 0, 0));
            QCOMPARE(out.pixel(x, 223), qRgb(255, 0, 0));
            QCOMPARE(qAlpha(out.pixel(x, 224)), 0);
        }
    }

    void anEmptyViewDrawsNothing() {
        ui::ImageView view;
        view.resize(256, 256);
        const QImage out = drawn(view);
        QCOMPARE(out.pixel(128, 128), qRgba(0, 0, 0, 0));
        QCOMPARE(out.pixel(0, 0), qRgba(0, 0, 0, 0));
    }

    void enlargesSmoothly() {
        ui::ImageView view;
        view.resize(256, 256);
        QImage twoPixels(2, 1, QImage::Format_RGB32);
        twoPixels.setPixel(0, 0, qRgb(0, 0, 0));
        twoPixels.setPixel(1, 0, qRgb(255, 255, 255));
        view.setImage(twoPixels); // drawn as 256x128 at (0, 64)
        const QImage out = drawn(view);
        QCOMPARE(out.pixel(0, 128), qRgb(0, 0, 0));
        QCOMPARE(out.pixel(255, 128), qRgb(255, 255, 255));
        // A blend where the two pixels meet, not a hard edge.
        const int middle = qRed(out.pixel(128, 128));
        // Column 128 lies just right of the join, where a hard edge would give 0 or 255. The wide
        // bounds leave room for differences in how the blend is computed.
        QVERIFY2(middle > 32 && middle < 224, qPrintable(QString::number(middle)));
    }
};

QTEST_MAIN(ImageViewTest)
#include "image_view_test.moc"
