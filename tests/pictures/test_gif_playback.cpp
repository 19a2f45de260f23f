// TGIFImage playback against a fake clock: due frames, restarts, the loop rule, late frames.
#include "platform/core/exception.h"
#include "platform/graphics/gif_image.h"
#include "platform/playback/frame_budget.h"
#include "platform/vcl/image.h"

#include "gif_writer.h"
#include "player_on_test_clock.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

constexpr std::int64_t kMs = 1000;

// Four frames of 100, 200, 300 and 400 ms on a 4 × 1 canvas; frame k paints pixel k only and
// keeps what was there, so the canvas shows which frames were composited.
testgif::Gif Strip(int loopCount) {
    testgif::Gif gif;
    gif.width = 4;
    gif.height = 1;
    gif.global_palette = testgif::palette(8);
    gif.loop_count = loopCount;
    for (int k = 0; k < 4; ++k) {
        testgif::Frame frame = testgif::solid(1, 1, std::uint8_t(k + 1), (k + 1) * 10);
        frame.left = k;
        frame.disposal = 1;
        gif.frames.push_back(frame);
    }
    return gif;
}

// A looping GIF of `frames` square frames of one colour each, cycling through `colours`.
testgif::Gif Solids(int size, int frames, int colours, int delayCs) {
    testgif::Gif gif;
    gif.width = gif.height = size;
    gif.global_palette = testgif::palette(colours);
    gif.loop_count = 0;
    for (int k = 0; k < frames; ++k)
        gif.frames.push_back(testgif::solid(size, size, std::uint8_t(k % colours), delayCs));
    return gif;
}

// Pixels of the canvas that are painted (not transparent), as a string like "##.."
QString Painted(const TGIFImage& image) {
    const QImage canvas = image.CurrentImage();
    QString out;
    for (int x = 0; x < canvas.width(); ++x)
        out += qAlpha(canvas.pixel(x, 0)) != 0 ? u'#' : u'.';
    return out;
}

using Fixture = PlayerOnTestClock<TGIFImage>;

} // namespace

class GifPlayback : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        forever_ = dir_.filePath("forever.gif");
        testgif::write_file(forever_.toStdString(), testgif::encode(Strip(0)));
    }
    void cleanup() { TGIFImage::SetFrameCacheBudget(std::size_t{512} << 20); }

    void showsOnlyTheFirstFrameUntilPlayed() {
        Fixture f(forever_);
        QCOMPARE(f.image.Width(), 4);
        QCOMPARE(f.image.Height(), 1);
        QCOMPARE(f.image.Animate(), false);
        QCOMPARE(f.image.CurrentFrame(), 0);
        // The rest of the file is read as playback reaches it.
        QCOMPARE(f.image.FrameCount(), 1);
        QVERIFY(!f.image.AllFramesRead());
        QCOMPARE(Painted(f.image), QString("#..."));
        f.At(5000 * kMs);
        QCOMPARE(f.image.CurrentFrame(), 0);
    }

    void framesAreDueByTheDeadlineClock_data() {
        QTest::addColumn<int>("speed");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("loop");
        // The file's own timing: frames start at 0, 100, 300, 600 ms; a loop is 1000 ms.
        QTest::newRow("100: first") << 100 << 99'999LL << 0 << 0;
        QTest::newRow("100: second") << 100 << 100'000LL << 1 << 0;
        QTest::newRow("100: still second") << 100 << 299'999LL << 1 << 0;
        QTest::newRow("100: third") << 100 << 300'000LL << 2 << 0;
        QTest::newRow("100: last") << 100 << 999'999LL << 3 << 0;
        QTest::newRow("100: second loop") << 100 << 1'000'000LL << 0 << 1;
        QTest::newRow("100: tenth loop") << 100 << 9'600'000LL << 3 << 9;
        QTest::newRow("1000: first") << 1000 << 9'999LL << 0 << 0;
        QTest::newRow("1000: second") << 1000 << 10'000LL << 1 << 0;
        QTest::newRow("1000: last") << 1000 << 60'000LL << 3 << 0;
        QTest::newRow("1000: second loop") << 1000 << 100'000LL << 0 << 1;
        QTest::newRow("1: first") << 1 << 9'999'999LL << 0 << 0;
        QTest::newRow("1: second") << 1 << 10'000'000LL << 1 << 0;
        QTest::newRow("1: second loop") << 1 << 100'000'000LL << 0 << 1;
        QTest::newRow("clamped above 1000") << 5000 << 10'000LL << 1 << 0;
        QTest::newRow("0 holds the frame") << 0 << 50'000'000LL << 0 << 0;
        QTest::newRow("clamped below 0") << -7 << 50'000'000LL << 0 << 0;
    }
    void framesAreDueByTheDeadlineClock() {
        QFETCH(int, speed);
        QFETCH(qint64, at);
        QFETCH(int, frame);
        QFETCH(int, loop);
        Fixture f(forever_);
        f.now = 777;
        f.image.SetAnimationSpeed(speed);
        QCOMPARE(f.image.AnimationSpeed(), std::clamp(speed, 0, 1000));
        f.image.SetAnimate(true);
        f.At(777 + at);
        QCOMPARE(f.image.CurrentFrame(), frame);
        QCOMPARE(f.image.CurrentLoop(), loop);
    }

    // Late frames are composited (their pixels are there) but reported once, not one by one.
    void lateFramesAreSkippedNotQueued() {
        Fixture f(forever_);
        f.image.SetAnimate(true);
        QSignalSpy changed(&f.image, &TGIFImage::changed);
        f.At(650 * kMs);
        QCOMPARE(f.image.CurrentFrame(), 3);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(Painted(f.image), QString("####"));
        f.At(700 * kMs);
        QCOMPARE(changed.count(), 1);
        // Into the next loop: the canvas starts afresh.
        f.At(1050 * kMs);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(Painted(f.image), QString("#..."));
    }

    // At speed 1000 the 4 ms frames come faster than the screen refreshes: the timer runs at
    // most once a refresh, shows no frame twice, and each loop still starts on time (once the
    // first loop has read the file), so loops do not drift by up to a refresh each.
    void fastFramesKeepToTheRefreshAndLoopsStartOnTime() {
        const QString path = dir_.filePath("fast30.gif");
        testgif::write_file(path.toStdString(), testgif::encode(Solids(2, 30, 8, 4)));
        const QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen != nullptr);
        const auto refresh =
            std::int64_t(1e6 / (screen->refreshRate() >= 1 ? screen->refreshRate() : 60));
        constexpr std::int64_t start = 777;
        constexpr std::int64_t loopUs = 30 * 40 * kMs / 10;
        Fixture f(path);
        struct Shown {
            std::int64_t at;
            int loop, frame;
        };
        std::vector<Shown> shown;
        connect(&f.image, &TGIFImage::changed, &f.image, [&] {
            shown.push_back({f.now, f.image.CurrentLoop(), f.image.CurrentFrame()});
        });
        f.now = start;
        f.image.SetAnimationSpeed(1000);
        f.image.SetAnimate(true);
        for (int i = 0; i < 1000 && f.image.CurrentLoop() < 8; ++i) {
            const std::int64_t next = f.image.NextTickForTesting();
            QVERIFY(next >= f.now);
            f.At(next);
        }
        QCOMPARE(f.image.CurrentLoop(), 8);
        for (std::size_t i = 1; i < shown.size(); ++i) {
            const Shown& before = shown[i - 1];
            const Shown& now = shown[i];
            QVERIFY2(now.at - before.at >= refresh, qPrintable(QString::number(now.at)));
            QVERIFY(now.loop != before.loop || now.frame != before.frame);
            if (now.loop != before.loop && now.loop >= 2) {
                QCOMPARE(now.at, start + now.loop * loopUs);
                QCOMPARE(now.frame, 0);
            }
        }
    }

    // A loop shorter than two refreshes still shows its frames, not only its first one.
    void aLoopShorterThanTwoRefreshesStillAnimates() {
        const QString path = WriteStrip("tiny-loop.gif", 6); // 24 ms a loop at speed 1000
        Fixture f(path);
        f.image.SetAnimationSpeed(1000);
        f.image.SetAnimate(true);
        QSet<int> frames;
        for (int i = 0; i < 200; ++i) {
            f.At(f.image.NextTickForTesting());
            if (i >= 100) // long after the first loop read the file
                frames.insert(f.image.CurrentFrame());
        }
        QVERIFY2(frames.size() > 1, "only the first frame was shown");
    }

    // The control repaints only what changed: the frames drawn and the ones they disposed of.
    // Each change reports its area once, with the signal.
    void changedAreaCoversDrawnAndDisposedFrames() {
        std::int64_t now = 0;
        TGIFImage image;
        image.SetClockForTesting([&now] { return now; });
        QSignalSpy changed(&image, &TGIFImage::changed);
        auto area = [&changed] { return changed.takeFirst().at(0).toRect(); };
        image.LoadFromFile(forever_);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(area(), QRect(0, 0, 4, 1));
        image.TickForTesting();
        QCOMPARE(changed.count(), 0);
        image.SetAnimate(true);
        now = 150 * kMs;
        image.TickForTesting();
        QCOMPARE(area(), QRect(0, 0, 2, 1));
        now = 650 * kMs;
        image.TickForTesting();
        QCOMPARE(area(), QRect(1, 0, 3, 1));
        now = 1050 * kMs; // a new loop clears the whole canvas
        image.TickForTesting();
        QCOMPARE(area(), QRect(0, 0, 4, 1));
        QCOMPARE(changed.count(), 0);
    }

    void animateRestartsFromTheFirstFrame() {
        Fixture f(forever_);
        f.image.SetAnimate(true);
        f.At(350 * kMs);
        QCOMPARE(f.image.CurrentFrame(), 2);
        f.image.SetAnimate(true); // the same value: nothing happens
        f.At(360 * kMs);
        QCOMPARE(f.image.CurrentFrame(), 2);
        f.image.SetAnimate(false);
        QCOMPARE(f.image.CurrentFrame(), 0);
        f.At(5000 * kMs);
        QCOMPARE(f.image.CurrentFrame(), 0);
        f.image.SetAnimate(true);
        QCOMPARE(f.image.CurrentFrame(), 0);
        QCOMPARE(Painted(f.image), QString("#..."));
        f.At((5000 + 99) * kMs);
        QCOMPARE(f.image.CurrentFrame(), 0);
        f.At((5000 + 100) * kMs);
        QCOMPARE(f.image.CurrentFrame(), 1);
    }

    // The picture control tells the graphic when it is drawn at a new size (a scale change),
    // and playback starts again; painting itself changes nothing.
    void drawingAtANewSizeRestarts() {
        QWidget window;
        window.resize(32, 32);
        auto* owner = new TImage(&window);
        TImage& control = *owner;
        auto owned = std::make_unique<TGIFImage>();
        TGIFImage& image = *owned;
        std::int64_t now = 0;
        image.SetClockForTesting([&now] { return now; });
        image.LoadFromFile(forever_);
        control.SetProportional(true); // as in the window: a smaller control scales it down
        control.SetBounds(0, 0, 4, 1);
        control.Picture()->SetGraphic(std::move(owned));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto at = [&](std::int64_t us) {
            now = us;
            image.TickForTesting();
        };
        image.SetAnimate(true);
        at(350 * kMs);
        control.SetBounds(5, 5, 4, 1); // moved, not resized
        control.grab();
        QCOMPARE(image.CurrentFrame(), 2);
        control.SetBounds(0, 0, 2, 1);
        QCOMPARE(image.CurrentFrame(), 0);
        at((350 + 99) * kMs);
        QCOMPARE(image.CurrentFrame(), 0);
        at((350 + 100) * kMs);
        QCOMPARE(image.CurrentFrame(), 1);
        control.SetBounds(0, 0, 2, 1);
        control.grab();
        QCOMPARE(image.CurrentFrame(), 1);
    }

    // A new speed keeps the position in the file and times the rest of the frame from there.
    void aNewSpeedKeepsThePosition() {
        Fixture f(forever_);
        f.image.SetAnimate(true);
        f.At(150 * kMs); // 50 ms into the second frame, which lasts 200 ms
        f.image.SetAnimationSpeed(200);
        QCOMPARE(f.image.CurrentFrame(), 1);
        f.At((150 + 74) * kMs);
        QCOMPARE(f.image.CurrentFrame(), 1);
        f.At((150 + 75) * kMs);
        QCOMPARE(f.image.CurrentFrame(), 2);
    }

    void theLoopRuleStopsOnTheLastFrame_data() {
        QTest::addColumn<int>("loopCount");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("loop");
        QTest::newRow("no loop extension: plays once") << -1 << 1'500'000LL << 3 << 0;
        QTest::newRow("plays once: long after") << -1 << 99'000'000LL << 3 << 0;
        QTest::newRow("count 1: second play") << 1 << 1'500'000LL << 2 << 1;
        QTest::newRow("count 1: after both") << 1 << 2'000'000LL << 3 << 1;
        QTest::newRow("count 1: long after") << 1 << 99'000'000LL << 3 << 1;
        QTest::newRow("count 0: forever") << 0 << 99'000'000LL << 0 << 99;
    }
    void theLoopRuleStopsOnTheLastFrame() {
        QFETCH(int, loopCount);
        QFETCH(qint64, at);
        QFETCH(int, frame);
        QFETCH(int, loop);
        const QString path = dir_.filePath(QString("loop%1.gif").arg(loopCount));
        testgif::write_file(path.toStdString(), testgif::encode(Strip(loopCount)));
        Fixture f(path);
        f.image.SetAnimate(true);
        f.At(500 * kMs);
        f.At(at);
        QCOMPARE(f.image.CurrentFrame(), frame);
        QCOMPARE(f.image.CurrentLoop(), loop);
        QVERIFY(f.image.AllFramesRead());
        QCOMPARE(f.image.FrameCount(), 4);
    }

    // Without room to keep frames the file is read again on each loop, to the same pictures.
    void playsTheSameWithoutTheFrameCache() {
        TGIFImage::SetFrameCacheBudget(0);
        Fixture uncached(forever_);
        TGIFImage::SetFrameCacheBudget(std::size_t{512} << 20);
        Fixture cached(forever_);
        for (Fixture* f : {&uncached, &cached})
            f->image.SetAnimate(true);
        for (std::int64_t t = 0; t < 3500 * kMs; t += 50 * kMs) {
            uncached.At(t);
            cached.At(t);
            QCOMPARE(uncached.image.CurrentFrame(), cached.image.CurrentFrame());
            QCOMPARE(uncached.image.CurrentImage(), cached.image.CurrentImage());
        }
        QVERIFY(!uncached.image.FramesCached());
        QVERIFY(cached.image.FramesCached());
    }

    void aDamagedFileShowsWhatDecoded() {
        std::vector<std::uint8_t> bytes = testgif::encode(Strip(0));
        // Cut inside the last frame's data and drop the trailer.
        bytes.resize(bytes.size() - 4);
        const QString path = dir_.filePath("cut.gif");
        testgif::write_file(path.toStdString(), bytes);
        Fixture f(path);
        f.image.SetAnimate(true);
        f.At(450 * kMs);
        QCOMPARE(f.image.CurrentFrame(), 2);
        QCOMPARE(Painted(f.image), QString("###."));
        f.At(5000 * kMs);
        QVERIFY(f.image.AllFramesRead());
        QVERIFY(f.image.FrameCount() >= 3);
    }

    // Frames are decoded ahead on a worker thread: closing or replacing the picture while it
    // decodes must neither crash nor touch freed memory (run it under the sanitizers too).
    // Every decoded-frame buffer, kept in a cache or read ahead, comes out of one budget for the
    // process, and all of it goes back when the pictures go.
    void cacheAndReadAheadShareOneBudget() {
        const QString path = dir_.filePath("budget.gif");
        testgif::write_file(path.toStdString(), testgif::encode(Solids(100, 30, 8, 2)));
        const std::size_t limit = 12 * 100 * 100; // a dozen frames' indices
        TGIFImage::SetFrameCacheBudget(limit);
        QCOMPARE(zoetrel::FrameBudget::Used(), std::size_t{0});
        {
            Fixture a(path);
            Fixture b(path);
            a.image.SetAnimate(true);
            b.image.SetAnimate(true);
            for (std::int64_t t = 0; t < 2000 * kMs; t += 10 * kMs) {
                a.At(t);
                b.At(t);
                QVERIFY(zoetrel::FrameBudget::Used() <= limit);
            }
            QVERIFY(zoetrel::FrameBudget::Used() > 0);
            QVERIFY(!a.image.FramesCached()); // 30 frames never fit
            QCOMPARE(a.image.CurrentImage(), b.image.CurrentImage());
        }
        QCOMPARE(zoetrel::FrameBudget::Used(), std::size_t{0});
    }

    // Whether a GIF's frames fit the cache shows long before the budget is full: one that will
    // not fit gives up early instead of filling the budget first, and one that fits is kept.
    void theCacheJudgesEarlyWhetherAFileFits_data() {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("fits");
        QTest::newRow("twice the budget") << 200 << false;
        QTest::newRow("half the budget") << 50 << true;
    }
    void theCacheJudgesEarlyWhetherAFileFits() {
        QFETCH(int, frames);
        QFETCH(bool, fits);
        const QString path = dir_.filePath(QString("fit%1.gif").arg(frames));
        // Literal codes: every frame takes as many bytes of the file as the others.
        testgif::write_file(path.toStdString(), testgif::encode(Solids(100, frames, 8, 2)));
        const std::size_t limit = std::size_t{1} << 20;
        TGIFImage::SetFrameCacheBudget(limit);
        std::size_t peak = 0;
        {
            Fixture f(path);
            f.image.SetAnimate(true);
            for (std::int64_t t = 0; !f.image.AllFramesRead(); t += 20 * kMs) {
                f.At(t);
                peak = std::max(peak, zoetrel::FrameBudget::Used());
            }
            QCOMPARE(f.image.FramesCached(), fits);
        }
        if (!fits)
            QVERIFY2(peak < limit / 2, qPrintable(QString("peak %1 of %2").arg(peak).arg(limit)));
    }

    // A giant frame is drawn a band at a time between slices of playback; the frame handed out
    // for saving or copying is whole all the same.
    // A frame half drawn when its slice ran out is whole when the picture is handed out (at
    // once) or paused (in the slices that follow: pausing holds the UI thread no longer).
    void aFrameHandedOutIsWholeThoughDrawnInBands_data() {
        QTest::addColumn<bool>("pause");
        QTest::newRow("handed out") << false;
        QTest::newRow("paused") << true;
    }
    void aFrameHandedOutIsWholeThoughDrawnInBands() {
        QFETCH(bool, pause);
        const QString path = dir_.filePath("bands.gif");
        testgif::write_file(path.toStdString(), testgif::encode(Solids(3000, 2, 2, 10)));
        TGIFImage image;
        std::int64_t now = 0;
        // Every look at the clock finds it 6 ms later: a 10 ms slice ends after two bands (of
        // about a megapixel: 9 of them here).
        image.SetClockForTesting([&now] { return now += 6 * kMs; });
        image.LoadFromFile(path);
        image.SetWaitForFramesForTesting(false);
        image.SetAnimate(true);
        now = 150 * kMs; // frame 1 is due
        image.TickForTesting();
        if (image.NextTickForTesting() < 0) { // frame 1 was still decoding
            QTRY_VERIFY_WITH_TIMEOUT(image.NextTickForTesting() >= 0, 5000);
            image.TickForTesting();
        }
        QCOMPARE(image.NextTickForTesting(), now); // out of time, half way
        QCOMPARE(image.CurrentFrame(), 0);
        if (pause) {
            image.SetPaused(true);
            QCOMPARE(image.CurrentFrame(), 0); // two more bands, not the whole frame
            for (int tick = 0; tick < 100 && image.NextTickForTesting() >= 0; ++tick)
                image.TickForTesting();
            QCOMPARE(image.NextTickForTesting(), -1);
            QCOMPARE(image.CurrentFrame(), 1);
        }
        const QImage frame = image.CurrentImage();
        QCOMPARE(image.CurrentFrame(), 1);
        const QRgb second = 0xff000000u | testgif::palette(2)[1];
        QCOMPARE(frame.pixel(0, 0), second);
        QCOMPARE(frame.pixel(2999, 2999), second);
    }

    // The file is mapped, not copied: another program shortening it while it plays must not
    // end the viewer (reading a lost page raises SIGBUS). What is lost reads as damage. Windows
    // refuses to shorten a mapped file, and the picture plays on whole.
    void aFileShortenedWhilePlayingIsDamageNotACrash() {
        const QString path = dir_.filePath("shrinks.gif");
        testgif::Gif gif = Solids(256, 40, 16, 2);
        for (testgif::Frame& frame : gif.frames) // noise: about a byte a pixel in the file
            for (std::size_t i = 0; i < frame.indices.size(); ++i)
                frame.indices[i] = std::uint8_t((i * 2654435761u >> 13) % 16);
        testgif::write_file(path.toStdString(), testgif::encode(gif));
        QVERIFY(QFileInfo(path).size() > 1'000'000);
        TGIFImage::SetFrameCacheBudget(0); // every frame is read from the file
        Fixture f(path);
        f.image.SetAnimate(true);
        f.At(50 * kMs);
        QCOMPARE(f.image.CurrentFrame(), 2);
        const bool shortened = QFile::resize(path, 4096);
#ifdef _WIN32
        QVERIFY(!shortened);
#else
        QVERIFY(shortened);
#endif
        for (std::int64_t t = 60 * kMs; t < 2000 * kMs && !f.image.AllFramesRead(); t += 20 * kMs)
            f.At(t);
        QVERIFY(f.image.AllFramesRead());
        QCOMPARE(f.image.Damaged(), shortened);
        if (shortened)
            QVERIFY(f.image.FrameCount() < 40);
        else
            QCOMPARE(f.image.FrameCount(), 40);
    }

    void closingOrReplacingMidDecodeIsSafe() {
        const QString big = dir_.filePath("big.gif");
        testgif::write_file(big.toStdString(), testgif::encode(Solids(256, 24, 16, 2)));
        TGIFImage::SetFrameCacheBudget(0); // decode on every loop, so the worker never rests
        for (int round = 0; round < 20; ++round) {
            auto f = std::make_unique<Fixture>(big);
            f->image.SetAnimate(true);
            f->At(std::int64_t(round % 5 + 1) * 20 * kMs);
            if (round % 2 == 0)
                f->image.LoadFromFile(forever_);
            f->image.SetAnimate(true);
            f->At(std::int64_t(round) * 7 * kMs);
            f.reset();
        }
        Fixture last(big);
        last.image.SetAnimate(true);
        last.At(470 * kMs); // the last frame of the first loop
        QCOMPARE(last.image.CurrentFrame(), 23);
        last.At(480 * kMs);
        QCOMPARE(last.image.CurrentFrame(), 0);
        QCOMPARE(last.image.CurrentLoop(), 1);
    }

    // The real timer of the UI thread plays the frames.
    void playsOnTheUiThreadTimer() {
        const QString path = WriteStrip("fast.gif", 2);
        TGIFImage image;
        image.LoadFromFile(path);
        image.SetAnimate(true);
        QTRY_VERIFY_WITH_TIMEOUT(image.CurrentLoop() >= 2, 5000);
    }

    // A modal dialog runs its own loop: the GIF behind it keeps playing.
    void keepsPlayingBehindAModalDialog() {
        const QString path = WriteStrip("behind.gif", 2);
        TGIFImage image;
        image.LoadFromFile(path);
        image.SetAnimate(true);
        QDialog dialog;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &dialog, [&] {
            if (image.CurrentLoop() >= 2)
                dialog.accept();
        });
        poll.start(5);
        QTimer::singleShot(5000, &dialog, &QDialog::reject);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }

private:
    // The looping strip with every frame `delayCs` hundredths long, written as `name`.
    QString WriteStrip(const char* name, int delayCs) {
        testgif::Gif gif = Strip(0);
        for (testgif::Frame& frame : gif.frames)
            frame.delay_cs = delayCs;
        const QString path = dir_.filePath(name);
        testgif::write_file(path.toStdString(), testgif::encode(gif));
        return path;
    }

    QTemporaryDir dir_;
    QString forever_;
};

QTEST_MAIN(GifPlayback)
#include "test_gif_playback.moc"
