// TImage: where the picture is drawn, AutoSize, and transparency showing what lies behind.
#include "platform/graphics/gif_image.h"
#include "platform/vcl/image.h"

#include "gif_writer.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A width × height GIF of one colour, or with its left half transparent.
QString WriteGif(const QTemporaryDir& dir, int width, int height, bool leftHalfClear = false) {
    testgif::Gif gif;
    gif.width = width;
    gif.height = height;
    gif.global_palette = {0x000000, 0x0000ff};
    testgif::Frame frame = testgif::solid(width, height, 1);
    if (leftHalfClear) {
        frame.transparent = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width / 2; ++x)
                frame.indices[std::size_t(y * width + x)] = 0;
    }
    gif.frames = {frame};
    const QString path = dir.filePath(
        QString("%1x%2%3.gif").arg(width).arg(height).arg(leftHalfClear ? "clear" : ""));
    testgif::write_file(path.toStdString(), testgif::encode(gif));
    return path;
}

} // namespace

class ImageDrawing : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(dir_.isValid()); }

    void pictureRect_data() {
        QTest::addColumn<QSize>("control");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("proportional");
        QTest::addColumn<bool>("center");
        QTest::addColumn<QRectF>("expected");
        const QSize box(100, 50);
        QTest::newRow("fits, centred")
            << box << QSize(40, 20) << true << true << QRectF(30, 15, 40, 20);
        QTest::newRow("fits, odd gap rounds down")
            << box << QSize(41, 21) << true << true << QRectF(29, 14, 41, 21);
        QTest::newRow("fits, not centred")
            << box << QSize(40, 20) << true << false << QRectF(0, 0, 40, 20);
        QTest::newRow("same size")
            << box << QSize(100, 50) << true << true << QRectF(0, 0, 100, 50);
        QTest::newRow("wider: scaled to the width")
            << box << QSize(400, 100) << true << true << QRectF(0, 12, 100, 25);
        QTest::newRow("taller: scaled to the height")
            << box << QSize(100, 200) << true << true << QRectF(37, 0, 25, 50);
        QTest::newRow("wider only: aspect kept")
            << box << QSize(120, 10) << true << true << QRectF(0, 21, 100, 8);
        QTest::newRow("larger, not proportional: natural size")
            << box << QSize(400, 100) << false << true << QRectF(-150, -25, 400, 100);
    }
    void pictureRect() {
        QFETCH(QSize, control);
        QFETCH(QSize, picture);
        QFETCH(bool, proportional);
        QFETCH(bool, center);
        QFETCH(QRectF, expected);
        TImage image;
        image.SetBounds(0, 0, control.width(), control.height());
        image.SetProportional(proportional);
        image.SetCenter(center);
        image.Picture()->LoadFromFile(WriteGif(dir_, picture.width(), picture.height()));
        QCOMPARE(image.PictureRect(), expected);
    }

    void emptyPictureHasNoRect() {
        TImage image;
        image.SetBounds(0, 0, 10, 10);
        QVERIFY(image.PictureRect().isEmpty());
    }

    void autoSizeTakesTheNaturalSizeOnEachChange() {
        TImage image;
        image.SetBounds(3, 4, 10, 10);
        // Another file than the next one: Windows lets no program rewrite a file that is shown.
        image.Picture()->LoadFromFile(WriteGif(dir_, 12, 8));
        QCOMPARE(image.size(), QSize(10, 10)); // off: the control keeps its size
        image.SetAutoSize(true);
        QCOMPARE(image.size(), QSize(10, 10)); // only a picture change sizes it
        image.Picture()->LoadFromFile(WriteGif(dir_, 30, 20));
        QCOMPARE(image.geometry(), QRect(3, 4, 30, 20));
        image.Picture()->LoadFromFile(WriteGif(dir_, 7, 9));
        QCOMPARE(image.geometry(), QRect(3, 4, 7, 9));
        image.Picture()->SetGraphic(nullptr); // no size above zero: left as it is
        QCOMPARE(image.geometry(), QRect(3, 4, 7, 9));
    }

    // No background of its own: a transparent pixel shows the parent's colour, and a picture
    // larger than the control is drawn whole, scaled down.
    void transparentPixelsShowWhatIsBehind() {
        QWidget parent;
        parent.resize(60, 40);
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, Qt::red);
        parent.setPalette(palette);
        parent.setAutoFillBackground(true);
        TImage image(&parent);
        image.SetBounds(10, 10, 20, 10);
        image.SetProportional(true);
        image.SetCenter(true);
        image.Picture()->LoadFromFile(WriteGif(dir_, 40, 20, true));
        const QImage shot = parent.grab().toImage();
        QCOMPARE(QColor(shot.pixel(12, 15)), QColor(Qt::red));
        QCOMPARE(QColor(shot.pixel(27, 15)), QColor(Qt::blue));
        QCOMPARE(QColor(shot.pixel(35, 15)), QColor(Qt::red)); // outside the control
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(ImageDrawing)
#include "test_image_drawing.moc"
