// Animated WebP: frames composited by libwebp's rules, the GIF player's clock, the frame budget,
// and damaged or hostile files that must fail cleanly or show what decoded.
#include "platform/core/exception.h"
#include "platform/graphics/picture.h"
#include "platform/graphics/raster_graphic.h"
#include "platform/graphics/webp_image.h"
#include "platform/playback/frame_budget.h"
#include "platform/playback/webp_frame_source.h"
#include "player_on_test_clock.h"

#include "gif_writer.h"
#include "webp_writer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

constexpr std::int64_t kMs = 1000;

// Premultiplied canvas colours the three frames leave, as 0xAARRGGBB.
constexpr std::uint32_t kRed = 0xffff0000;
constexpr std::uint32_t kGreen = 0xff00ff00;
constexpr std::uint32_t kRedUnderHalfBlue = 0xff7f0080; // blue at alpha 128 blended over red
constexpr std::uint32_t kClear = 0;

// 4 × 2 canvas, plays twice: red all over for 100 ms; a half-transparent blue square blended
// over the right half for 200 ms, then cleared; a green bar over the top left, not blended,
// for 300 ms.
testwebp::Animation ThreeFrames() {
    testwebp::Animation animation;
    animation.width = 4;
    animation.height = 2;
    animation.loop_count = 2;
    animation.frames.push_back(testwebp::solid(0, 0, 4, 2, 0xffff0000, 100));
    testwebp::Frame blended = testwebp::solid(2, 0, 2, 2, 0x800000ff, 200);
    blended.dispose_to_background = true;
    animation.frames.push_back(blended);
    testwebp::Frame replacing = testwebp::solid(0, 0, 2, 1, 0xff00ff00, 300);
    replacing.blend = false;
    animation.frames.push_back(replacing);
    return animation;
}

// The canvas each frame leaves, row by row.
const std::vector<std::uint32_t> kCanvases[3] = {
    {kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed},
    {kRed, kRed, kRedUnderHalfBlue, kRedUnderHalfBlue, kRed, kRed, kRedUnderHalfBlue,
     kRedUnderHalfBlue},
    {kGreen, kGreen, kClear, kClear, kRed, kRed, kClear, kClear},
};

// True when `canvas` shows `expected` within one step a channel (blending rounds).
bool Shows(const QImage& canvas, const std::vector<std::uint32_t>& expected) {
    if (canvas.format() != QImage::Format_ARGB32_Premultiplied ||
        std::size_t(canvas.width()) * std::size_t(canvas.height()) != expected.size())
        return false;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const std::uint32_t got =
                reinterpret_cast<const std::uint32_t*>(canvas.constScanLine(y))[x];
            const std::uint32_t want = expected[std::size_t(y * canvas.width() + x)];
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff)) > 1)
                    return false;
        }
    return true;
}

// A QImage over the source's canvas, without a copy.
QImage View(const zoetrel::CanvasView& canvas) {
    return QImage(reinterpret_cast<const uchar*>(canvas.pixels), canvas.width, canvas.height,
                  qsizetype(canvas.stride), QImage::Format_ARGB32_Premultiplied);
}

bool Shows(const zoetrel::CanvasView& canvas, const std::vector<std::uint32_t>& expected) {
    return Shows(View(canvas), expected);
}

std::vector<std::uint8_t> Vec(const QByteArray& bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

QByteArray Bytes(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Offset of the `n`th chunk named `name` (from 0), or -1.
qsizetype ChunkAt(const QByteArray& file, const char* name, int n) {
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        if (file.mid(at, 4) == name && n-- == 0)
            return at;
        const auto size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        at += 8 + qsizetype(size) + qsizetype(size & 1);
    }
    return -1;
}

void SetLe(QByteArray& file, qsizetype at, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        file[at + i] = char((value >> (8 * i)) & 0xff);
}

// The file with its `n`th frame repeated until it has `frames` frames (those before stay).
QByteArray WithFrames(QByteArray file, int n, int frames) {
    const qsizetype at = ChunkAt(file, "ANMF", n);
    const qsizetype size = 8 + qsizetype(qFromLittleEndian<quint32>(file.constData() + at + 4));
    const QByteArray frame = file.mid(at, size + (size & 1));
    QByteArray out = file.left(at);
    for (int k = n; k < frames; ++k)
        out += frame;
    SetLe(out, 4, quint32(out.size() - 8), 4);
    return out;
}

using Fixture = PlayerOnTestClock<zoetrel::WebPImage>;

std::int64_t NoClock() {
    return 0;
}

} // namespace

class WebPPlayback : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        file_ = Bytes(testwebp::encode(ThreeFrames()));
        QVERIFY(!file_.isEmpty());
        path_ = Write("three.webp", file_);
        // The fuzz target's seeds are these fixtures: ZOETREL_FUZZ_SEEDS names their folder.
        const QString seeds = qEnvironmentVariable("ZOETREL_FUZZ_SEEDS");
        if (!seeds.isEmpty()) {
            testwebp::CanvasEncoder encoder(16, 8, 3, false);
            for (int k = 0; k < 4; ++k)
                encoder.add(std::vector<std::uint32_t>(128, 0xff102030u * std::uint32_t(k + 1)),
                            40);
            const QDir dir(seeds);
            const auto seed = [&dir](const char* name, const QByteArray& bytes) {
                QFile out(dir.filePath(name));
                QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
            };
            seed("three-frames.webp", file_);
            seed("lossy-encoded.webp", Bytes(encoder.finish()));
            seed("cut-in-third-frame.webp", file_.left(ChunkAt(file_, "ANMF", 2) + 9));
        }
    }
    void cleanup() { TGIFImage::SetFrameCacheBudget(std::size_t{512} << 20); }

    void opensAsAnAnimationOrAStill_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("animated");
        QTest::newRow("animated") << "three.webp" << true;
        QTest::newRow("upper-case extension") << "THREE.WEBP" << true;
        QTest::newRow("still") << "still.webp" << false;
    }
    void opensAsAnAnimationOrAStill() {
        QFETCH(QString, name);
        QFETCH(bool, animated);
        Write("THREE.WEBP", file_);
        Write("still.webp",
              Bytes(testwebp::encode_still(4, 2, std::vector<std::uint32_t>(8, 0xff0000ff))));
        TPicture picture;
        picture.LoadFromFile(dir_.filePath(name));
        QCOMPARE(picture.Width(), 4);
        QCOMPARE(picture.Height(), 2);
        // The window's "graphic is a TGIFImage" test is what places and animates it.
        QCOMPARE(qobject_cast<TGIFImage*>(picture.Graphic()) != nullptr, animated);
        QCOMPARE(qobject_cast<zoetrel::RasterGraphic*>(picture.Graphic()) != nullptr, !animated);
    }

    void framesAreCompositedByLibwebpsRules() {
        zoetrel::WebPFrameSource source(Vec(file_), NoClock, {});
        source.ComposeTo(0, 0); // the first frame may still be decoding
        QVERIFY(Shows(source.Canvas(), kCanvases[0]));
        QVERIFY(!source.AllRead());
        for (int play = 0; play < 2; ++play)
            for (int frame = 0; frame < 3; ++frame) {
                QVERIFY(source.ComposeTo(play, frame) || (play == 0 && frame == 0));
                QVERIFY2(Shows(source.Canvas(), kCanvases[frame]),
                         qPrintable(QString("play %1 frame %2").arg(play).arg(frame)));
            }
        QVERIFY(source.AllRead());
        QCOMPARE(source.LoopRule().plays, 2u);
        QCOMPARE(source.Timeline().Size(), std::size_t{3});
        QCOMPARE(source.Timeline().LengthMs(), std::uint64_t{600});
        // Straight to the last frame of a play, and back to the first.
        QVERIFY(source.ComposeTo(5, 2));
        QVERIFY(Shows(source.Canvas(), kCanvases[2]));
        QVERIFY(source.ComposeTo(5, 0));
        QVERIFY(Shows(source.Canvas(), kCanvases[0]));
    }

    // The same frames whether the budget keeps them or each loop decodes them again; what is
    // kept goes back to the budget with the picture.
    void framesAreTheSameWithOrWithoutTheBudget_data() {
        QTest::addColumn<std::size_t>("budget");
        QTest::addColumn<bool>("cached");
        QTest::newRow("kept") << (std::size_t{512} << 20) << true;
        QTest::newRow("over the budget") << std::size_t{39} << false;
    }
    void framesAreTheSameWithOrWithoutTheBudget() {
        QFETCH(std::size_t, budget);
        QFETCH(bool, cached);
        TGIFImage::SetFrameCacheBudget(budget);
        const std::size_t before = zoetrel::FrameBudget::Used();
        {
            zoetrel::WebPFrameSource source(Vec(file_), NoClock, {});
            for (int play = 0; play < 3; ++play)
                for (int frame : {0, 1, 2, 1, 2}) {
                    source.ComposeTo(play, frame);
                    QVERIFY(Shows(source.Canvas(), kCanvases[frame]));
                }
            QCOMPARE(source.FramesCached(), cached);
            // Frame 0 is the whole canvas, later ones the rectangle around the area they change,
            // each as an index a pixel and a palette of 1, 1 and 3 colours.
            QCOMPARE(source.CachedBytes(), cached ? std::size_t(8 + 4 + 4 + 4 + 8 + 12) : 0);
            // Kept, the reader is gone; otherwise it decodes ahead within its share.
            QCOMPARE(source.ReadAheadBytes() == 0, cached);
            QCOMPARE(zoetrel::FrameBudget::Used(),
                     before + source.CachedBytes() + source.ReadAheadBytes());
        }
        QCOMPARE(zoetrel::FrameBudget::Used(), before);
    }

    // An area of more than 256 colours is kept whole, and plays back the same.
    void manyColoursAreKeptWhole() {
        testwebp::Animation animation;
        animation.width = animation.height = 20;
        testwebp::Frame noise = testwebp::solid(0, 0, 20, 20, 0, 50);
        for (std::uint32_t i = 0; i < 400; ++i)
            noise.pixels[i] = 0xff000000u | (i * 40503u);
        animation.frames = {noise, testwebp::solid(4, 4, 2, 2, 0xff00ff00u, 50)};
        zoetrel::WebPFrameSource source(testwebp::encode(animation), NoClock, {});
        source.ComposeTo(0, 0);
        const QImage first = View(source.Canvas()).copy();
        source.ComposeTo(0, 1);
        source.ComposeTo(1, 0);
        QCOMPARE(View(source.Canvas()), first);
        QVERIFY(source.FramesCached());
        QCOMPARE(source.CachedBytes(), std::size_t(400 * 4 + 4 + 4));
    }

    // Late playback jumps over kept frames that a later whole-canvas frame hides; the canvas
    // still shows exactly the frame due.
    void jumpsOverHiddenFrames() {
        testwebp::Animation animation;
        animation.width = animation.height = 4;
        animation.frames = {testwebp::solid(0, 0, 4, 4, kRed, 50),
                            testwebp::solid(2, 2, 2, 2, kGreen, 50),
                            testwebp::solid(0, 0, 4, 4, 0xff0000ffu, 50),
                            testwebp::solid(0, 0, 2, 2, 0xffffffffu, 50)};
        for (testwebp::Frame& frame : animation.frames)
            frame.blend = false;
        zoetrel::WebPFrameSource source(testwebp::encode(animation), NoClock, {});
        source.ComposeTo(0, 3);
        QVERIFY(source.FramesCached());
        const auto at = [&source](int x, int y) { return source.Canvas().Row(y)[x]; };
        for (int play = 1; play < 3; ++play) {
            source.ComposeTo(play, 3);
            QCOMPARE(at(0, 0), 0xffffffffu);
            QCOMPARE(at(3, 3), 0xff0000ffu);
            source.ComposeTo(play + 10, 1);
            QCOMPARE(at(0, 0), kRed);
            QCOMPARE(at(3, 3), kGreen);
        }
    }

    void framesAreDueByTheDeadlineClock_data() {
        QTest::addColumn<int>("speed");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("loop");
        // Frames start at 0, 100 and 300 ms of a 600 ms play; the file plays twice.
        QTest::newRow("100: first") << 100 << 99'999LL << 0 << 0;
        QTest::newRow("100: second") << 100 << 100'000LL << 1 << 0;
        QTest::newRow("100: third") << 100 << 300'000LL << 2 << 0;
        QTest::newRow("100: second play") << 100 << 600'000LL << 0 << 1;
        QTest::newRow("100: second play, third") << 100 << 900'000LL << 2 << 1;
        QTest::newRow("100: ended on the last") << 100 << 5'000'000LL << 2 << 1;
        QTest::newRow("1000: first") << 1000 << 9'999LL << 0 << 0;
        QTest::newRow("1000: second") << 1000 << 10'000LL << 1 << 0;
        QTest::newRow("1000: third") << 1000 << 30'000LL << 2 << 0;
        QTest::newRow("1000: second play") << 1000 << 60'000LL << 0 << 1;
        QTest::newRow("1000: ended") << 1000 << 120'000LL << 2 << 1;
        QTest::newRow("1: first") << 1 << 9'999'999LL << 0 << 0;
        QTest::newRow("1: second") << 1 << 10'000'000LL << 1 << 0;
        QTest::newRow("1: second play") << 1 << 60'000'000LL << 0 << 1;
    }
    void framesAreDueByTheDeadlineClock() {
        QFETCH(int, speed);
        QFETCH(qint64, at);
        QFETCH(int, frame);
        QFETCH(int, loop);
        Fixture f(path_);
        f.now = 777;
        f.image.SetAnimationSpeed(speed);
        f.image.SetAnimate(true);
        f.At(777 + at);
        QCOMPARE(f.image.CurrentFrame(), frame);
        QCOMPARE(f.image.CurrentLoop(), loop);
        QVERIFY(Shows(f.image.CurrentImage(), kCanvases[frame]));
    }

    // Frames of 10 ms or less play as 100 ms, as in browsers and as for GIFs.
    void shortDelaysPlayAsATenthOfASecond() {
        testwebp::Animation animation = ThreeFrames();
        animation.frames[0].duration_ms = 0;
        animation.frames[1].duration_ms = 10;
        animation.frames[2].duration_ms = 11;
        zoetrel::WebPFrameSource source(testwebp::encode(animation), NoClock, {});
        source.ComposeTo(0, 2);
        QCOMPARE(source.Timeline().LengthMs(), std::uint64_t{211});
    }

    // A file as the encoder makes it when it picks areas, blending and disposal itself.
    void framesFromLibwebpsAnimationEncoder() {
        testwebp::CanvasEncoder encoder(6, 4, 0, true);
        std::vector<std::vector<std::uint32_t>> canvases;
        for (int k = 0; k < 5; ++k) {
            std::vector<std::uint32_t> canvas(24, 0xff203040);
            canvas[std::size_t(k * 5 % 24)] = 0xffffffff;
            canvas[std::size_t((k * 7 + 3) % 24)] = k % 2 ? 0 : 0xff00ff00;
            QVERIFY(encoder.add(canvas, 50));
            canvases.push_back(canvas);
        }
        zoetrel::WebPFrameSource source(encoder.finish(), NoClock, {});
        for (int play = 0; play < 2; ++play)
            for (int frame = 0; frame < 5; ++frame) {
                source.ComposeTo(play, frame);
                QVERIFY(Shows(source.Canvas(), canvases[std::size_t(frame)]));
            }
        QVERIFY(source.LoopRule().PlaysForever());
    }

    // Bad files: each fails with a clear message, or shows the frames that are whole.
    void badFilesFailCleanlyOrShowWhatDecoded_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error"); // part of the message; empty: it opens
        QTest::addColumn<int>("frames");    // frames played once it has been read through
        const QByteArray& f = file_;
        const qsizetype second = ChunkAt(f, "ANMF", 1);
        const qsizetype third = ChunkAt(f, "ANMF", 2);
        QTest::newRow("zero bytes") << QByteArray() << "the file is empty" << 0;
        QTest::newRow("cut in the RIFF header") << f.left(7) << "not a WebP picture" << 0;
        QTest::newRow("header only") << f.left(12) << "not an animated WebP" << 0;
        QTest::newRow("cut in the first frame")
            << f.left(ChunkAt(f, "ANMF", 0) + 20) << "no picture that can be shown" << 0;
        QTest::newRow("cut in the second frame") << f.left(second + 30) << "" << 1;
        QTest::newRow("cut in the third frame") << f.left(third + 9) << "" << 2;
        QTest::newRow("cut after the last frame's header") << f.left(f.size() - 1) << "" << 2;
        QByteArray huge = f;
        SetLe(huge, ChunkAt(f, "ANMF", 1) + 4, 0xfffffff0u, 4);
        QTest::newRow("second frame's size past the end") << huge << "" << 1;
        QByteArray small = f;
        SetLe(small, ChunkAt(f, "ANMF", 1) + 4, 4, 4);
        QTest::newRow("second frame's size too small") << small << "damaged" << 0;
        QByteArray riff = f;
        SetLe(riff, 4, 0xfffffff0u, 4);
        QTest::newRow("RIFF size past the end") << riff << "" << 3;
        QByteArray canvas = f;
        SetLe(canvas, ChunkAt(f, "VP8X", 0) + 12, 16382, 3);
        SetLe(canvas, ChunkAt(f, "VP8X", 0) + 15, 16382, 3);
        QTest::newRow("16383 x 16383 canvas") << canvas << "too large" << 0;
        QByteArray offCanvas = f;
        SetLe(offCanvas, second + 8, 100, 3);
        QTest::newRow("frame off the canvas") << offCanvas << "damaged" << 0;
        QByteArray scrambled = f;
        for (qsizetype i = second + 8 + 16 + 8 + 5; i < third; ++i)
            scrambled[i] = char(0xA5 ^ i);
        QTest::newRow("second frame's pixels scrambled") << scrambled << "" << 1;
        // libwebp passes over a frame chunk with no picture in it; so does playback.
        QByteArray renamed = f;
        renamed[second + 8 + 16 + 2] = '6';
        QTest::newRow("a frame chunk without a picture") << renamed << "" << 2;
        QTest::newRow("too many frames") << WithFrames(f, 2, int(zoetrel::kMaxWebPFrames) + 5) << ""
                                         << int(zoetrel::kMaxWebPFrames);
        testgif::Gif gif;
        gif.width = gif.height = 2;
        gif.global_palette = testgif::palette(2);
        gif.frames.push_back(testgif::solid(2, 2, 1));
        QTest::newRow("a GIF") << Bytes(testgif::encode(gif)) << "a GIF picture, not a WebP" << 0;
        QTest::newRow("text") << QByteArray("RIFFy text\n") << "not a WebP picture" << 0;
    }
    void badFilesFailCleanlyOrShowWhatDecoded() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(int, frames);
        const QString path = Write("bad.webp", bytes);
        TPicture picture;
        try {
            picture.LoadFromFile(path);
            QVERIFY2(error.isEmpty(), "opened");
        } catch (const EInvalidGraphic& e) {
            QVERIFY2(!error.isEmpty(), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(error), qPrintable(e.Message()));
            // The message names the file as the system writes names.
            QVERIFY2(e.Message().contains(QDir::toNativeSeparators(path)), qPrintable(e.Message()));
            QVERIFY(picture.Graphic() == nullptr);
            return;
        }
        auto* image = qobject_cast<TGIFImage*>(picture.Graphic());
        QVERIFY(image != nullptr);
        std::int64_t now = 0;
        image->SetClockForTesting([&now] { return now; });
        image->SetAnimate(true);
        now = 1'000'000'000'000LL; // 11 days: past the end of every file here
        image->TickForTesting();
        QVERIFY(image->AllFramesRead());
        QCOMPARE(image->FrameCount(), frames);
        // Frame 0 as made: the source's damage never reaches a frame that decoded.
        image->SetAnimate(false);
        QVERIFY(Shows(image->CurrentImage(), kCanvases[0]));
    }

    // Limits come before libwebp allocates: a canvas over the byte limit fails at once.
    void limitsAreTheCallers() {
        gif::Limits limits;
        limits.max_total_bytes = 8 * 17 - 1;
        const zoetrel::Error refused =
            zoetrel::WebPFrameSource(Vec(file_), NoClock, limits).Failure();
        QCOMPARE(refused.kind, zoetrel::ErrorKind::invalid);
        const zoetrel::CanvasView canvas =
            zoetrel::WebPFrameSource(Vec(file_), NoClock, {}).Canvas();
        QCOMPARE(canvas.width * canvas.height, 8);
        // The memory a picture may use, as the largest canvas it lets through.
        QCOMPARE(QString::fromStdString(refused.detail),
                 QString("The picture is %1 × %2 pixels, too large for this viewer (at most 7 "
                         "pixels)")
                     .arg(canvas.width)
                     .arg(canvas.height));
        limits.max_total_bytes = 8 * 17;
        limits.max_frames = 2;
        zoetrel::WebPFrameSource source(Vec(file_), NoClock, limits);
        source.ComposeTo(0, 5);
        QVERIFY(source.AllRead());
        QCOMPARE(source.Timeline().Size(), std::size_t{2});
    }

private:
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        return path;
    }

    QTemporaryDir dir_;
    QByteArray file_;
    QString path_;
};

QTEST_MAIN(WebPPlayback)
#include "test_webp_playback.moc"
