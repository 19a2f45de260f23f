// Pausing and stepping a GIF: a pause holds the frame exactly, and a stepped-to canvas equals
// what playing shows for that frame, over every disposal and around both ends.
#include "platform/graphics/gif_image.h"

#include "gif_writer.h"
#include "player_on_test_clock.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr std::int64_t kMs = 1000;

testgif::Frame Patch(int left, int top, int size, std::uint8_t index, int disposal) {
    testgif::Frame frame = testgif::solid(size, size, index, 10);
    frame.left = left;
    frame.top = top;
    frame.disposal = disposal;
    return frame;
}

// Eight 100 ms frames on a 4 × 4 canvas that use every disposal: a background frame kept,
// patches cleared to the background, restored to what was before (twice in a row), kept, and a
// last frame after a restore.
testgif::Gif Disposals() {
    testgif::Gif gif;
    gif.width = gif.height = 4;
    gif.global_palette = testgif::palette(8);
    gif.loop_count = 0;
    gif.frames = {
        Patch(0, 0, 4, 1, 1), // everything, kept
        Patch(0, 0, 2, 2, 2), // cleared to transparent after
        Patch(2, 0, 2, 3, 3), // restored after
        Patch(1, 1, 2, 4, 3), // restored after, chained
        Patch(2, 2, 2, 5, 3), // restored after: where a snapshot falls
        Patch(0, 2, 2, 6, 3), // restored after
        Patch(1, 0, 3, 7, 0), // unspecified: kept
        Patch(3, 3, 1, 2, 2), // cleared after, at the loop's end
    };
    return gif;
}

using Player = PlayerOnTestClock<TGIFImage>;

} // namespace

class TestGifStepping : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath("disposals.gif");
        testgif::write_file(path_.toStdString(), testgif::encode(Disposals()));
        // What playing shows for each frame: the canvas at the middle of its 100 ms.
        Player player(path_);
        player.image.SetAnimate(true);
        for (int k = 0; k < 8; ++k) {
            player.At(k * 100 * kMs + 50 * kMs);
            QCOMPARE(player.image.CurrentFrame(), k);
            played_.push_back(player.image.CurrentImage().copy());
        }
    }

    void pauseHoldsAndResumeGivesTheFrameItsWholeDelay() {
        Player player(path_);
        player.image.SetAnimate(true);
        QSignalSpy state(&player.image, &TGIFImage::playStateChanged);
        player.At(250 * kMs); // frame 2, 50 ms into it
        player.image.SetPaused(true);
        QVERIFY(player.image.Paused());
        QCOMPARE(player.image.NextTickForTesting(), -1);
        player.At(90'000 * kMs);
        QCOMPARE(player.image.CurrentFrame(), 2);
        QCOMPARE(player.image.CurrentImage(), played_[2]);
        player.image.SetPaused(false);
        QCOMPARE(state.count(), 2);
        player.At((90'000 + 99) * kMs);
        QCOMPARE(player.image.CurrentFrame(), 2);
        player.At((90'000 + 100) * kMs);
        QCOMPARE(player.image.CurrentFrame(), 3);
        QCOMPARE(player.image.CurrentImage(), played_[3]);
        // A new speed or draw size leaves the paused frame on screen, exactly.
        player.image.SetPaused(true);
        player.image.SetAnimate(false);
        player.image.SetAnimationSpeed(200);
        player.image.SetAnimate(true);
        player.image.DrawSizeChanged();
        QVERIFY(player.image.Paused());
        QCOMPARE(player.image.CurrentFrame(), 3);
        QCOMPARE(player.image.CurrentImage(), played_[3]);
        QCOMPARE(player.image.CurrentFrameTimeUs(), 3 * 100 * kMs / 2);
    }

    // Backward and there-and-back play over every disposal, and around the wrap into the next
    // play: each frame due shows exactly the canvas forward play shows for it.
    void directionsShowThePlayedCanvases_data() {
        QTest::addColumn<zoetrel::PlayDirection>("direction");
        QTest::addColumn<QList<int>>("order"); ///< frames of a play, 100 ms each
        QTest::newRow("reverse") << zoetrel::PlayDirection::reverse
                                 << QList<int>{7, 6, 5, 4, 3, 2, 1, 0};
        QTest::newRow("ping-pong") << zoetrel::PlayDirection::pingPong
                                   << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1};
    }
    void directionsShowThePlayedCanvases() {
        QFETCH(zoetrel::PlayDirection, direction);
        QFETCH(QList<int>, order);
        Player player(path_);
        player.image.SetAnimate(true);
        player.At(750 * kMs); // reads the file forward, to its last frame
        player.image.Step(1); // every frame known: the first again
        QCOMPARE(player.image.CurrentFrame(), 0);
        player.image.SetDirection(direction);
        QCOMPARE(player.image.Direction(), direction);
        // Resumed, the frame shown gets its whole delay; then the order runs from it.
        player.At(10'000 * kMs);
        player.image.SetPaused(false);
        const qsizetype from = order.indexOf(0);
        std::int64_t at = 10'000 * kMs + 50 * kMs;
        for (int step = 0; step < order.size() + 3; ++step, at += 100 * kMs) {
            const int frame = order[(from + step) % order.size()];
            player.At(at);
            QCOMPARE(player.image.CurrentFrame(), frame);
            QCOMPARE(player.image.CurrentImage(), played_[frame]);
        }
    }

    void steppedCanvasesEqualPlayedOnes_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QList<int>>("frames");
        QTest::newRow("forward over every disposal")
            << 0 << QList<int>{1, 1, 1, 1, 1, 1, 1} << QList<int>{1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("back over every disposal")
            << 7 << QList<int>{-1, -1, -1, -1, -1, -1, -1} << QList<int>{6, 5, 4, 3, 2, 1, 0};
        QTest::newRow("forward past the last wraps")
            << 6 << QList<int>{1, 1, 1} << QList<int>{7, 0, 1};
        QTest::newRow("back past the first wraps")
            << 1 << QList<int>{-1, -1, -1} << QList<int>{0, 7, 6};
        QTest::newRow("back and forth over chained restores")
            << 4 << QList<int>{-1, -1, 1, -1, 1, 1} << QList<int>{3, 2, 3, 2, 3, 4};
    }
    void steppedCanvasesEqualPlayedOnes() {
        QFETCH(int, from);
        QFETCH(QList<int>, steps);
        QFETCH(QList<int>, frames);
        Player player(path_);
        player.image.SetAnimate(true);
        player.At(from * 100 * kMs + 50 * kMs);
        QCOMPARE(player.image.CurrentFrame(), from);
        for (int i = 0; i < steps.size(); ++i) {
            player.image.Step(steps[i]);
            QVERIFY(player.image.Paused());
            QCOMPARE(player.image.CurrentFrame(), frames[i]);
            QCOMPARE(player.image.CurrentImage(), played_[frames[i]]);
            QCOMPARE(player.image.CurrentFrameTimeUs(), frames[i] * 100 * kMs);
        }
        // Time does not move a stepped frame.
        player.At(player.now + 10'000 * kMs);
        QCOMPARE(player.image.CurrentFrame(), frames.last());
    }

    // Before the file has been read to its end, stepping back from the first frame reads it.
    void stepBackFromAFreshFileReadsToTheLast() {
        Player player(path_);
        QVERIFY(!player.image.AllFramesRead());
        player.image.Step(-1);
        QVERIFY(player.image.AllFramesRead());
        QCOMPARE(player.image.CurrentFrame(), 7);
        QCOMPARE(player.image.CurrentImage(), played_[7]);
    }

private:
    QTemporaryDir dir_;
    QString path_;
    QList<QImage> played_;
};

QTEST_MAIN(TestGifStepping)
#include "test_gif_stepping.moc"
