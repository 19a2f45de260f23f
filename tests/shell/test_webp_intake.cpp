// An animated WebP, PNG or AVIF dropped on the window: opened here like a GIF, placed, played,
// and Scale and Speed act on it; a still one is shown as a bitmap; a broken one reports its error.
#include "platform/graphics/apng_image.h"
#include "platform/graphics/gif_image.h"
#include "platform/graphics/picture.h"
#include "platform/graphics/raster_graphic.h"
#include "platform/vcl/application.h"
#include "platform/vcl/image.h"
#include "platform/vcl/trackbar.h"
#include "ui/Unit1.h"

#include "apng_writer.h"
#include "webp_writer.h"
#ifdef ZOETREL_TEST_AVIF
#include "avif_writer.h"
#endif

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

// Each row of dropped_data() sends one fixture file through Qt's drag events to a new form and
// waits for either an error or a picture. Animated files are then followed further, through
// placement, scaling, speed and playing. The fixtures are written once by initTestCase(), and the
// error box hook collects messages where a real box would wait for a user.
class TestWebPIntake : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        testwebp::Animation animation;
        animation.width = 100;
        animation.height = 50;
        for (std::uint32_t colour : {0xffff0000u, 0xff00ff00u, 0xff0000ffu})
            animation.frames.push_back(testwebp::solid(0, 0, 100, 50, colour, 40));
        const std::vector<std::uint8_t> bytes = testwebp::encode(animation);
        // Where file names ignore case, the second write replaces the first with the same bytes,
        // so both rows still find their file.
        for (const char* name : {"anim.webp", "ANIM.WEBP"})
            QVERIFY(testwebp::write_file(qPrintable(dir_.filePath(name)), bytes));
        // 30 × 20 needs the 600 pixels given here. The width differs from the 100 of the
        // animations, so the two kinds cannot be mistaken for each other.
        QVERIFY(testwebp::write_file(
            qPrintable(dir_.filePath("still.webp")),
            testwebp::encode_still(30, 20, std::vector<std::uint32_t>(600, 0xff808080u))));
        testapng::Animation apng;
        apng.width = 100;
        apng.height = 50;
        for (std::uint32_t colour : {0xffff0000u, 0xff00ff00u, 0xff0000ffu})
            apng.frames.push_back(testapng::solid(0, 0, 100, 50, colour));
        const std::vector<std::uint8_t> png = testapng::encode(apng);
        for (const char* name : {"anim.png", "ANIM.PNG"})
            QVERIFY(testwebp::write_file(qPrintable(dir_.filePath(name)), png));
        QVERIFY(testwebp::write_file(
            qPrintable(dir_.filePath("still.png")),
            testapng::encode_still(30, 20, std::vector<std::uint32_t>(600, 0xff808080u))));
#ifdef ZOETREL_TEST_AVIF
        std::vector<testavif::Frame> sequence;
        for (std::uint32_t colour : {0xffff0000u, 0xff00ff00u, 0xff0000ffu})
            sequence.push_back({std::vector<testavif::Argb>(100 * 50, colour), 4});
        const std::vector<std::uint8_t> avif = testavif::encode(100, 50, sequence, 100);
        // Stops here if the encoder gave nothing, before an empty file could make the AVIF rows
        // fail for a misleading reason.
        QVERIFY(!avif.empty());
        for (const char* name : {"anim.avif", "ANIM.AVIF"})
            QVERIFY(testwebp::write_file(qPrintable(dir_.filePath(name)), avif));
#endif
        // Plain text under picture endings: the name gets the file as far as being opened, and the
        // contents make that fail.
        for (const char* name : {"text.webp", "text.png", "text.avif"}) {
            QFile text(dir_.filePath(name));
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("not a picture\n");
        }
    }
    void init() {
        errors_.clear();
        Application->SetErrorBoxHookForTesting(
            [this](const QString&, const QString& text) { errors_.append(text); });
        form_ = std::make_unique<TForm1>();
    }
    // The form goes while the hook is still in place, so an error raised during its destruction
    // would be recorded too.
    void cleanup() {
        form_.reset();
        Application->SetErrorBoxHookForTesting({});
    }

    // played separates the two good outcomes: a still picture has a width but is no TGIFImage, and
    // the checks on placing and playing are left out for it.
    void dropped_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");   // 0: nothing shown
        QTest::addColumn<bool>("played"); // a TGIFImage, placed and animated
        QTest::addColumn<bool>("error");
        QTest::newRow("animated") << "anim.webp" << 100 << true << false;
        QTest::newRow("upper-case extension") << "ANIM.WEBP" << 100 << true << false;
        QTest::newRow("still, like a bitmap") << "still.webp" << 30 << false << false;
        QTest::newRow("text named .webp") << "text.webp" << 0 << false << true;
        QTest::newRow("animated png") << "anim.png" << 100 << true << false;
        QTest::newRow("upper-case PNG") << "ANIM.PNG" << 100 << true << false;
        QTest::newRow("still png, like a bitmap") << "still.png" << 30 << false << false;
        QTest::newRow("text named .png") << "text.png" << 0 << false << true;
#ifdef ZOETREL_TEST_AVIF
        QTest::newRow("avif sequence") << "anim.avif" << 100 << true << false;
        QTest::newRow("upper-case AVIF") << "ANIM.AVIF" << 100 << true << false;
        QTest::newRow("text named .avif") << "text.avif" << 0 << false << true;
#endif
    }
    void dropped() {
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(bool, played);
        QFETCH(bool, error);
        // Ignoring case covers ANIM.PNG as well. still.png and text.png do not match and run in
        // builds without libpng too.
        if (name.startsWith(u"anim.png", Qt::CaseInsensitive) && !zoetrel::PlaysAnimatedPng())
            QSKIP("this build has no libpng: a PNG is a still picture");
        // The toolkit's own drop event on the scroll box, as a desktop drag would deliver it.
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QWidget* target = form_->findChild<QWidget*>(QStringLiteral("ScrollBox1"));
        QVERIFY(target != nullptr);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(target))
            target = area->viewport();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(dir_.filePath(name))});
        // Qt sends the drop to the widget that accepted the enter event, so this one cannot be
        // left out.
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        // The files are handled once the drag has ended, from the event loop.
        auto shownWidth = [this] {
            const TGraphic* graphic = form_->Image1->Picture()->Graphic();
            return graphic != nullptr ? graphic->Width() : 0;
        };
        // For a good file this holds at once and the next line does the waiting; for a broken one
        // the wait is here, and the width must then be 0.
        QTRY_COMPARE_WITH_TIMEOUT(errors_.size(), error ? 1 : 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(shownWidth(), width, 5000);
        // Null both for a still picture and for no graphic at all, so played must be false in
        // either case.
        auto* image = qobject_cast<TGIFImage*>(form_->Image1->Picture()->Graphic());
        QCOMPARE(image != nullptr, played);
        if (!played)
            return;
        // Centred in the 570 × 390 scroll box, as a 100 × 50 GIF is.
        QCOMPARE(form_->Image1->Left(), 235);
        // One more than the plain (390 - 50) / 2 = 170, while Left is exactly (570 - 100) / 2 =
        // 235.
        QCOMPARE(form_->Image1->Top(), 171);
        QVERIFY(image->Animate());
        QCOMPARE(image->AnimationSpeed(), 100);
        // The position acts as a percentage of the picture's own size: 100 × 50 at 50 gives 50 ×
        // 25.
        form_->TrackBar1->SetPosition(50);
        QCOMPARE(form_->Image1->Width(), 50);
        QCOMPARE(form_->Image1->Height(), 25);
        // Checked together with Animate() below, so that a change of speed is seen not to stop the
        // animation.
        form_->TrackBar2->SetPosition(1000);
        QCOMPARE(image->AnimationSpeed(), 1000);
        QVERIFY(image->Animate());
        // It plays: a later frame reaches the screen.
        QTRY_VERIFY_WITH_TIMEOUT(image->CurrentFrame() > 0 || image->CurrentLoop() > 0, 5000);
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<TForm1> form_;
    QStringList errors_;
};

// The application object comes first and is destroyed last, as the test's forms and hooks depend
// on it.
int main(int argc, char** argv) {
    TApplication application(argc, argv);
    TestWebPIntake test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_webp_intake.moc"
