// How the player paces itself when frames are slow to come: it never waits on the UI thread for
// a frame still being decoded, composes in slices of time, and a player behind its clock shows
// every frame of a play before the next play starts.
#include "platform/graphics/gif_image.h"
#include "platform/playback/frame_source.h"

#include "player_on_test_clock.h"
#include "slow_frame_source.h"

#include <QSignalSpy>
#include <QtTest>
#include <algorithm>

namespace {

constexpr std::int64_t kMs = 1000;

using testplayback::SlowSource;

// A player whose frames come from a SlowSource, on a clock the test sets, not waiting for frames.
class SlowPlayer : public TGIFImage {
public:
    std::vector<std::uint32_t> delaysMs;
    int readyAtOpen = -1; ///< -1: every frame
    std::int64_t* now = nullptr;
    SlowSource* source = nullptr;

protected:
    std::unique_ptr<zoetrel::FrameSource> OpenSource(const QString&,
                                                     std::function<std::int64_t()>) override {
        auto made = std::make_unique<SlowSource>(delaysMs, now);
        if (readyAtOpen >= 0)
            made->ready = readyAtOpen;
        source = made.get();
        return made;
    }
};

struct Fixture {
    std::int64_t now = 0;
    SlowPlayer image;

    explicit Fixture(std::vector<std::uint32_t> delaysMs, int readyAtOpen = -1) {
        image.delaysMs = std::move(delaysMs);
        image.readyAtOpen = readyAtOpen;
        image.now = &now;
        image.SetClockForTesting([this] { return now; });
        image.SetWaitForFramesForTesting(false);
        image.LoadFromFile(QStringLiteral("slow"));
    }
    void At(std::int64_t us) {
        now = us;
        image.TickForTesting();
    }
    // Pixels of the canvas that are painted, as a string like "##.."
    QString Painted() const {
        const QImage canvas = image.CurrentImage();
        QString out;
        for (int x = 0; x < canvas.width(); ++x)
            out += qAlpha(canvas.pixel(x, 0)) != 0 ? u'#' : u'.';
        return out;
    }
};

} // namespace

class GifPlayerPacing : public QObject {
    Q_OBJECT

private slots:
    // Opening does not wait for a first frame that is slow to decode: the picture has its size
    // at once, and its first frame shows (and is reported) when it is there, playing or not.
    void theFirstFrameShowsWhenItIsDecoded() {
        Fixture f({100, 100}, 0);
        QCOMPARE(f.image.Width(), 2);
        QCOMPARE(f.Painted(), QString(".."));
        QSignalSpy changed(&f.image, &TGIFImage::changed);
        f.image.source->MakeReady(1);
        QTRY_COMPARE_WITH_TIMEOUT(f.Painted(), QString("#."), 5000);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.image.NextTickForTesting(), -1); // not playing
    }

    void aFrameStillDecodingDoesNotHoldTheTick() {
        Fixture f({100, 100, 100, 100, 100, 100});
        f.image.SetAnimate(true);
        f.image.source->ready = 3;
        f.At(450 * kMs); // frame 4 is due
        QCOMPARE(f.image.CurrentFrame(), 2);
        QCOMPARE(f.Painted(), QString("###..."));
        QCOMPARE(f.image.NextTickForTesting(), -1); // the decoder will say when to go on
        f.image.source->MakeReady(6);
        QTRY_COMPARE_WITH_TIMEOUT(f.image.NextTickForTesting(), f.now, 5000);
        f.At(f.now);
        QCOMPARE(f.image.CurrentFrame(), 4);
        QCOMPARE(f.Painted(), QString("#####."));
    }

    void composingStopsAfterItsSliceOfTime() {
        Fixture f(std::vector<std::uint32_t>(40, 10));
        f.image.SetAnimate(true);
        f.image.source->costUs = 4 * kMs;
        f.At(300 * kMs); // frame 30 is due; composing the way there takes 120 ms
        const int reached = f.image.CurrentFrame();
        QVERIFY2(reached > 0 && reached < 6, qPrintable(QString::number(reached)));
        QCOMPARE(f.Painted(), QString(reached + 1, u'#') + QString(39 - reached, u'.'));
        QCOMPARE(f.image.NextTickForTesting(), f.now); // goes on once events are handled
        for (int ticks = 0; ticks < 100 && f.image.NextTickForTesting() == f.now; ++ticks)
            f.At(f.now);
        QVERIFY(f.image.CurrentFrame() > 30);
        QCOMPARE(f.image.CurrentLoop(), 0);
    }

    // Behind its clock by more than the rest of a play, the player still shows the frames left
    // in it; the next play then starts from its first frame, not somewhere in the middle. It
    // may be behind from waiting for a frame, or from a tick that came late.
    void aPlayerBehindFinishesItsPlayFirst_data() {
        QTest::addColumn<bool>("waits");
        QTest::newRow("waiting for a frame") << true;
        QTest::newRow("a late tick") << false;
    }
    void aPlayerBehindFinishesItsPlayFirst() {
        QFETCH(bool, waits);
        Fixture f({100, 100, 100, 100});
        f.image.SetAnimate(true);
        if (waits)
            f.image.source->ready = 2;
        f.At(250 * kMs);
        QCOMPARE(f.image.CurrentFrame(), waits ? 1 : 2);
        f.now = 950 * kMs; // play 2, frame 1 is due by now
        if (waits) {
            f.image.source->MakeReady(4);
            QTRY_COMPARE_WITH_TIMEOUT(f.image.NextTickForTesting(), f.now, 5000);
        }
        f.At(f.now);
        QCOMPARE(f.image.CurrentLoop(), 0);
        QCOMPARE(f.image.CurrentFrame(), 3);
        QCOMPARE(f.Painted(), QString("####"));
        f.At(f.now + 1); // the next play starts at once
        QCOMPARE(f.image.CurrentLoop(), 1);
        QCOMPARE(f.image.CurrentFrame(), 0);
        f.At(f.now + 100 * kMs);
        QCOMPARE(f.image.CurrentFrame(), 1);
    }
};

QTEST_MAIN(GifPlayerPacing)
#include "test_gif_player_pacing.moc"
