// gifinfo run as built: its report, the frames it writes, its timing output and its failures.
#include "apng_writer.h"
#ifdef ZOETREL_TEST_AVIF
#include "avif_writer.h"
#endif
#include "gif_writer.h"
#include "webp_writer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// What one run of a program left behind. The defaults describe a program that never started: not
// finished, exit code -1. `exit_code` means something only when `finished` is true, so the tests
// check `finished` first.
struct Run {
    bool finished = false; ///< ended on its own, without crashing, in time
    int exit_code = -1;
    QString out;
    QString err;
};

// Runs a program to its end and collects both of its output streams. `in_child` is called in the
// child process just before the program takes it over, so limits and signal settings made there
// bind that program and leave the test process as it was.
Run run_program(const QString& program, const QStringList& args,
                const std::function<void()>& in_child = {}) {
    QProcess process;
    if (in_child) {
        process.setChildProcessModifier(in_child);
    }
    process.start(program, args);
    Run run;
    if (!process.waitForStarted(10000)) {
        // `finished` stays false here, and the tests print `err` when it is, so the reason for a
        // failed start shows up in the test's message.
        run.err = process.errorString();
        return run;
    }
    // The limit turns a program that hangs into a failed test. After a kill the second wait lets
    // the process really end before the QProcess goes out of scope.
    const bool ended = process.waitForFinished(30000);
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    // A crash also ends the process, so ending in time is not enough: the exit status must be
    // normal as well.
    run.finished = ended && process.exitStatus() == QProcess::NormalExit;
    run.exit_code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The tool is found through the environment variable GIFINFO, which initTestCase() checks once
// before any test relies on it.
Run run_gifinfo(const QStringList& args) {
    return run_program(qEnvironmentVariable("GIFINFO"), args);
}

// Encodes `gif` into `dir` and returns the full path, which the tests need again because gifinfo
// repeats it in its report and in its error messages.
QString write_gif(const QTemporaryDir& dir, const QString& name, const testgif::Gif& gif) {
    const QString path = dir.filePath(name);
    testgif::write_file(path.toStdString(), testgif::encode(gif));
    return path;
}

constexpr QRgb clear = 0x00000000;
constexpr QRgb red = 0xffff0000;
constexpr QRgb green = 0xff00ff00;
constexpr QRgb blue = 0xff0000ff;

// Two frames on a 4x3 screen: the first has transparent pixels and asks to be restored to
// what was before it (nothing), the second is an interlaced 2x2 patch with its own transparency.
testgif::Gif two_frames() {
    testgif::Gif gif;
    gif.width = 4;
    gif.height = 3;
    // Indices 0 to 3 are red, green, blue and white. Palette entries are 0xRRGGBB without alpha,
    // unlike the QRgb constants above.
    gif.global_palette = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
    gif.loop_count = 0;
    testgif::Frame first;
    first.width = 4;
    first.height = 3;
    // Row by row, four to a row: red, green, blue, white, then the same backwards, then a row of
    // green. Index 3 is the transparent one, so the two white pixels stay clear.
    first.indices = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 1, 1};
    first.transparent = 3;
    first.disposal = 3;
    // One hundredth of a second is reported as stored but played as 100 ms. The second frame's 25
    // is played as it stands, 250 ms.
    first.delay_cs = 1;
    testgif::Frame second;
    second.left = 1;
    second.top = 1;
    second.width = 2;
    second.height = 2;
    // The rows are 0 2 and 1 0, and index 0 is transparent. With the patch at 1,1 only two pixels
    // are drawn: blue at 2,1 and green at 1,2.
    second.indices = {0, 2, 1, 0};
    second.transparent = 0;
    second.disposal = 2;
    second.delay_cs = 25;
    second.interlaced = true;
    gif.frames = {first, second};
    return gif;
}

// A 128x128 screen whose first frame is one pixel (a PNG of a few hundred bytes) and whose second
// is noise over the whole screen (tens of KiB, whatever the PNG encoder does).
testgif::Gif small_then_noise() {
    testgif::Gif gif;
    gif.width = gif.height = 128;
    gif.global_palette = testgif::palette(256);
    testgif::Frame noise;
    noise.width = noise.height = 128;
    // A fixed seed gives the same noise, and so the same file, on every run.
    std::uint32_t state = 12345;
    for (int i = 0; i < 128 * 128; ++i) {
        // The multiplication wraps at 32 bits, which is well defined for unsigned numbers. The top
        // byte is taken because the low bits of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        noise.indices.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    gif.frames = {testgif::solid(1, 1, 1), noise};
    return gif;
}

// gifinfo on a full disk: a 64 KiB tmpfs at $1 with 8 KiB left, writing the frames of $2. The
// tmpfs goes with the mount namespace the script runs in, so the script prints gifinfo's exit
// status and the names in the frames folder, and copies the first frame out to $3.
const char* const full_disk_script = R"(mount -t tmpfs -o size=64k tmpfs "$1" || exit 97
head -c 57344 /dev/zero > "$1/filler" || exit 98
"$GIFINFO" --frames "$1/frames" "$2"
echo "exit $?"
ls -A "$1/frames"
cp "$1/frames/frame-001.png" "$3")";

// Checks a frame file against 12 colours given row by row for a 4x3 canvas. A failed check returns
// from this helper only: the test is marked as failed, but the calling function goes on with its
// next line.
void compare_pixels(const QString& file, const QList<QRgb>& expected) {
    QImage image(file);
    QVERIFY2(!image.isNull(), qPrintable(file));
    // Asked before the conversion, since an ARGB32 image has an alpha channel whatever the file
    // had.
    QVERIFY(image.hasAlphaChannel());
    image = image.convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(4, 3));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Compared as hexadecimal text, so that a failure prints colours such as ffff0000 and
            // not large decimal numbers.
            QCOMPARE(QString::number(image.pixel(x, y), 16),
                     QString::number(expected[y * 4 + x], 16));
        }
    }
}

// Five frames on a 6x4 canvas with transparency, every disposal, short delays and three plays.
testgif::Gif five_frames() {
    testgif::Gif gif;
    gif.width = 6;
    gif.height = 4;
    gif.global_palette = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
    // The count is of repeats after the first play, so 2 means three plays.
    gif.loop_count = 2;
    testgif::Frame first = testgif::solid(6, 4, 0, 0);
    // Every fifth of the 24 indices becomes 3, the transparent one: 0, 5, 10, 15 and 20. On rows
    // of six these are the pixels 0,0 then 5,0 then 4,1 then 3,2 and 2,3, so there are holes in
    // each row.
    for (std::size_t i = 0; i < first.indices.size(); i += 5) {
        first.indices[i] = 3;
    }
    first.transparent = 3;
    testgif::Frame patch = testgif::solid(3, 2, 1, 5);
    patch.left = 2;
    patch.top = 1;
    // The patch is cleared to the background before the third frame is drawn, so that frame meets
    // a canvas with a hole in it.
    patch.disposal = 2;
    testgif::Frame restored = testgif::solid(2, 3, 2, 2);
    restored.left = 1;
    // The third frame is undone before the fourth. An exporter that took its frames from the
    // stored rectangles alone would get the fourth one wrong.
    restored.disposal = 3;
    testgif::Frame holed = testgif::solid(4, 2, 3, 25);
    // The frame is filled with index 3, which is transparent, so it draws one pixel only: the
    // second, set to green below. The rest shows the canvas underneath.
    holed.transparent = 3;
    holed.indices[1] = 1;
    gif.frames = {first, patch, restored, holed, testgif::solid(6, 4, 2, 1)};
    return gif;
}

// 256 colours on a 20x14 canvas, then a patch of 16 colours of its own: more than 256 together.
testgif::Gif gathering_colours() {
    testgif::Gif gif;
    gif.width = 20;
    gif.height = 14;
    gif.global_palette = testgif::palette(256);
    testgif::Frame all = testgif::solid(20, 14, 0, 10);
    // The canvas has 280 pixels, so indices 0 to 255 all occur and 0 to 23 occur twice. The first
    // frame therefore shows exactly 256 colours, the most that one GIF palette holds.
    for (std::size_t i = 0; i < all.indices.size(); ++i) {
        all.indices[i] = static_cast<std::uint8_t>(i % 256);
    }
    testgif::Frame patch = testgif::solid(4, 4, 0, 10);
    // The 4x4 patch covers indices 0-3, 20-23, 40-43 and 60-63. The first two groups occur again
    // at the end of the canvas, so only 8 colours vanish while 16 new ones arrive: 256 - 8 + 16 =
    // 264, too many for one GIF frame.
    for (std::size_t i = 0; i < patch.indices.size(); ++i) {
        patch.indices[i] = static_cast<std::uint8_t>(i);
        patch.local_palette.push_back(gif.global_palette[i] ^ 1); // not among the 256
    }
    gif.frames = {all, patch, testgif::solid(1, 1, 7, 10)};
    return gif;
}

// A WebP whose second frame leaves half-transparent pixels on the canvas.
testwebp::Animation half_transparent_webp() {
    testwebp::Animation animation;
    animation.width = 4;
    animation.height = 3;
    animation.loop_count = 0;
    // Red fills the left half only. The right half is still clear when the second frame is blended
    // there, so its half-transparent blue stays half-transparent. Over an opaque canvas it would
    // turn opaque, and the GIF export would have nothing to refuse.
    animation.frames.push_back(testwebp::solid(0, 0, 2, 3, red, 40));
    animation.frames.push_back(testwebp::solid(2, 0, 2, 3, 0x800000ff, 33));
    testwebp::Frame cleared = testwebp::solid(0, 2, 4, 1, green, 60);
    // Replaces the bottom row without blending, so the third canvas has both opaque and
    // half-transparent pixels.
    cleared.blend = false;
    animation.frames.push_back(cleared);
    return animation;
}

// The lines of a report that say how long each frame plays, and its loop line.
QStringList timing_lines(const QString& report) {
    // Takes out what must survive an export: how long each frame plays and how often the animation
    // does. Rectangles, disposal and stored delays may differ between formats, so they are left
    // out. The loop line comes first, as in the report.
    QStringList lines;
    // The pattern is tied to the end of the line, so a frame line with a further remark after its
    // time, such as a missing palette, is not collected.
    static const QRegularExpression played("played \\d+ ms$");
    for (const QString& line : report.split('\n')) {
        if (line.startsWith("loop: ")) {
            lines.append(line);
        } else if (const QRegularExpressionMatch match = played.match(line); match.hasMatch()) {
            lines.append(match.captured());
        }
    }
    return lines;
}

} // namespace

// Each test writes its input into a temporary folder of its own, runs the built gifinfo there as a
// separate process, and judges it by its output, exit code and files. Qt Test runs the private
// slots in the order declared, and a slot ending in _data supplies the rows for the slot of the
// same name.
class TestGifinfo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void reportsAndWritesTwoFrames();
    void readsAnimatedWebP();
    void readsAnimatedPng();
#ifdef ZOETREL_TEST_AVIF
    void readsAvifSequence();
#endif
    void describesFrameFields_data();
    void describesFrameFields();
    void describesClippedFrame();
    void describesLoopRule_data();
    void describesLoopRule();
    void truncatedFileShowsWhatDecoded();
    void tightMemoryIsAClearError();
    void timesDecoding();
    void threadsChangeNothing_data();
    void threadsChangeNothing();
    void refusesWhatCannotShow_data();
    void refusesWhatCannotShow();
    void refusesWhatIsNotAFile_data();
    void refusesWhatIsNotAFile();
    void reportsUnwritableFramesFolder();
    void leavesNoPartialFrame_data();
    void leavesNoPartialFrame();
    void checksItsCommandLine_data();
    void checksItsCommandLine();
    void exportsFramesAsNewAnimations_data();
    void exportsFramesAsNewAnimations();
    void refusesARangePastTheLastFrame();
};

void TestGifinfo::initTestCase() {
    // A failure in initTestCase() stops the whole program before its first test, so a missing tool
    // gives this one message and not a failed start in every test.
    QVERIFY2(QFile::exists(qEnvironmentVariable("GIFINFO")), "GIFINFO names the built tool");
}

void TestGifinfo::reportsAndWritesTwoFrames() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString gif = write_gif(dir, "two.gif", two_frames());
    // Neither `out` nor `frames` exists yet, so the file listing below also shows that gifinfo
    // makes the folder together with its parent.
    const QString frames = dir.filePath("out/frames");

    const Run run = run_gifinfo({"--frames", frames, gif});
    QVERIFY2(run.finished, qPrintable(run.err));
    // Compared before the exit code, so that a failure shows what gifinfo complained about and not
    // just a number.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exit_code, 0);
    const QString expected =
        "file: " + gif + "\n" +
        "screen: 4x3\n"
        "canvas: 4x3\n"
        "loop: loops forever\n"
        "frames: 2\n"
        "frame 1: rect 0,0 4x3, not interlaced, disposal 3 (previous), transparent 3, "
        "delay 1 cs played 100 ms\n"
        "frame 2: rect 1,1 2x2, interlaced, disposal 2 (background), transparent 0, "
        "delay 25 cs played 250 ms\n"
        "status: ok\n";
    QCOMPARE(run.out, expected);

    // The listing is sorted by name and must match exactly, so an extra file fails the test just
    // as a missing one does.
    QCOMPARE(QDir(frames).entryList(QDir::Files), QStringList({"frame-001.png", "frame-002.png"}));
    // White (index 3) is the transparent colour of the first frame.
    compare_pixels(frames + "/frame-001.png", {red, green, blue, clear, //
                                               clear, blue, green, red, //
                                               green, green, green, green});
    // The first frame restored to what was before it: nothing. Only the patch's opaque pixels.
    compare_pixels(frames + "/frame-002.png", {clear, clear, clear, clear, //
                                               clear, clear, blue, clear,  //
                                               clear, green, clear, clear});
}

// An animated WebP is read by libwebp, with the same report lines and frame files.
void TestGifinfo::readsAnimatedWebP() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    testwebp::Animation animation;
    animation.width = 4;
    animation.height = 3;
    // Unlike a GIF's count of repeats, this is the number of plays: 3 here is reported as three
    // plays, where a GIF stores 2 for the same.
    animation.loop_count = 3;
    // A delay of 5 ms is reported as stored and played as 100 ms, the same treatment that a GIF's
    // very short delays get.
    animation.frames.push_back(testwebp::solid(0, 0, 4, 3, red, 5));
    testwebp::Frame patch = testwebp::solid(2, 2, 2, 1, 0x800000ff, 250);
    // Disposal acts after a frame has been shown and this is the last one, so it appears in the
    // report but not in the pixels of frame 2.
    patch.dispose_to_background = true;
    animation.frames.push_back(patch);
    const QString webp = dir.filePath("two.webp");
    QVERIFY(testwebp::write_file(qPrintable(webp), testwebp::encode(animation)));
    const QString frames = dir.filePath("frames");

    const Run run = run_gifinfo({"--frames", frames, webp});
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, "file: " + webp + "\n" +
                          "screen: 4x3\n"
                          "canvas: 4x3\n"
                          "loop: plays 3 times\n"
                          "frames: 2\n"
                          "frame 1: rect 0,0 4x3, disposal keep, blended, opaque, "
                          "delay 5 ms played 100 ms\n"
                          "frame 2: rect 2,2 2x1, disposal background, blended, alpha, "
                          "delay 250 ms played 250 ms\n"
                          "status: ok\n");
    QCOMPARE(QDir(frames).entryList(QDir::Files), QStringList({"frame-001.png", "frame-002.png"}));
    compare_pixels(frames + "/frame-001.png", QList<QRgb>(12, red));
    // Half-transparent blue blended over red, as libwebp blends (not premultiplied in the file).
    const QRgb mixed = 0xff7e007f;
    compare_pixels(frames + "/frame-002.png", {red, red, red, red, //
                                               red, red, red, red, //
                                               red, red, mixed, mixed});
}

// An animated PNG is read by the viewer's own APNG source, with the same report lines and frame
// files: disposal previous and the delay's fraction of a second included.
void TestGifinfo::readsAnimatedPng() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    testapng::Animation animation;
    animation.width = 4;
    animation.height = 3;
    animation.plays = 3;
    animation.frames.push_back(testapng::solid(0, 0, 4, 3, red));
    animation.frames.back().delay_num = 1; // 5 ms
    animation.frames.back().delay_den = 200;
    animation.frames.push_back(testapng::solid(2, 2, 2, 1, 0x800000ff));
    animation.frames.back().delay_num = 1; // 250 ms
    animation.frames.back().delay_den = 4;
    // 2 is disposal previous: the canvas gets back what the patch covered before the third frame
    // is drawn.
    animation.frames.back().dispose = 2;
    // 1 blends the patch over the canvas. The frames that leave the field alone replace their
    // rectangle, and the report calls them not blended.
    animation.frames.back().blend = 1;
    // No delay is set here, and the report expects the fixture's own default to be 100 ms.
    animation.frames.push_back(testapng::solid(0, 0, 1, 1, green));
    const QString png = dir.filePath("three.png");
    // This writer puts any bytes into a file. It is used for PNG and AVIF too, and nothing in it
    // depends on WebP.
    QVERIFY(testwebp::write_file(qPrintable(png), testapng::encode(animation)));
    const QString frames = dir.filePath("frames");

    const Run run = run_gifinfo({"--frames", frames, png});
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, "file: " + png + "\n" +
                          "screen: 4x3\n"
                          "canvas: 4x3\n"
                          "loop: plays 3 times\n"
                          "frames: 3\n"
                          "frame 1: rect 0,0 4x3, disposal keep, not blended, alpha, "
                          "delay 5 ms played 100 ms\n"
                          "frame 2: rect 2,2 2x1, disposal previous, blended, alpha, "
                          "delay 250 ms played 250 ms\n"
                          "frame 3: rect 0,0 1x1, disposal keep, not blended, alpha, "
                          "delay 100 ms played 100 ms\n"
                          "status: ok\n");
    QCOMPARE(QDir(frames).entryList(QDir::Files),
             QStringList({"frame-001.png", "frame-002.png", "frame-003.png"}));
    compare_pixels(frames + "/frame-001.png", QList<QRgb>(12, red));
    // Half-transparent blue over red, each channel rounded to nearest.
    const QRgb mixed = 0xff7f0080;
    compare_pixels(frames + "/frame-002.png", {red, red, red, red, //
                                               red, red, red, red, //
                                               red, red, mixed, mixed});
    // The blue patch undone; a green pixel in the corner.
    compare_pixels(frames + "/frame-003.png", {green, red, red, red, //
                                               red, red, red, red,   //
                                               red, red, red, red});
}

#ifdef ZOETREL_TEST_AVIF
// An AVIF sequence is read by the viewer's own AVIF source: whole-canvas frames that replace
// each other, its durations in its own timescale, a transparent pixel kept.
void TestGifinfo::readsAvifSequence() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::vector<testavif::Frame> made(2);
    made[0].pixels.assign(12, red);
    made[0].duration = 30; // 200 ms at 150 a second
    made[1].pixels.assign(12, green);
    // The canvas is red here from the first frame. If frames were blended and did not replace each
    // other, red would show through this pixel.
    made[1].pixels[0] = 0x00000000;
    made[1].duration = 6; // 40 ms
    // The last argument is the number of time units in a second: 30 / 150 s is 200 ms and 6 / 150
    // s is 40 ms.
    const std::vector<std::uint8_t> bytes = testavif::encode(4, 3, made, 150);
    QVERIFY(!bytes.empty());
    const QString avif = dir.filePath("two.avif");
    QVERIFY(testwebp::write_file(qPrintable(avif), bytes));
    const QString frames = dir.filePath("frames");

    const Run run = run_gifinfo({"--frames", frames, avif});
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, "file: " + avif + "\n" +
                          "screen: 4x3\n"
                          "canvas: 4x3\n"
                          "loop: loops forever\n"
                          "frames: 2\n"
                          "frame 1: rect 0,0 4x3, disposal keep, not blended, alpha, "
                          "delay 200 ms played 200 ms\n"
                          "frame 2: rect 0,0 4x3, disposal keep, not blended, alpha, "
                          "delay 40 ms played 40 ms\n"
                          "status: ok\n");
    compare_pixels(frames + "/frame-001.png", QList<QRgb>(12, red));
    QList<QRgb> second(12, green);
    second[0] = 0x00000000;
    compare_pixels(frames + "/frame-002.png", second);
    // Its time too: the same source, every frame decoded.
    const Run timed = run_gifinfo({"--time", avif});
    QCOMPARE(timed.exit_code, 0);
    QVERIFY2(timed.out.contains("status: ok"), qPrintable(timed.out));
}
#endif

void TestGifinfo::describesFrameFields_data() {
    // In hundredths of a second, as a GIF stores it. In the `transparent` column, -1 stands for a
    // frame without a transparent colour.
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("disposal");
    QTest::addColumn<int>("transparent");
    QTest::addColumn<bool>("palette");
    QTest::addColumn<QString>("line");

    const QString rect = "frame 1: rect 0,0 2x2, not interlaced, ";
    QTest::newRow("zero delay plays 100 ms")
        << 0 << 1 << -1 << true
        << rect + "disposal 1 (keep), transparent none, delay 0 cs played 100 ms";
    // Two hundredths are played as they are, while one hundredth, in two_frames(), becomes 100 ms.
    // These two cases pin down where the short delays end.
    QTest::newRow("20 ms is kept")
        << 2 << 0 << -1 << true
        << rect + "disposal 0 (unspecified), transparent none, delay 2 cs played 20 ms";
    // GIF defines disposal 0 to 3 only. The report keeps the stored number and says how it is
    // treated.
    QTest::newRow("disposal 6 is unspecified")
        << 10 << 6 << 1 << true
        << rect + "disposal 6 (unspecified), transparent 1, delay 10 cs played 100 ms";
    // The palette made for this row has 4 colours, so index 9 names none of them. The report must
    // say so and still show the frame.
    QTest::newRow("transparent beyond the palette")
        << 10 << 0 << 9 << true
        << rect + "disposal 0 (unspecified), transparent 9 (beyond the palette), "
                  "delay 10 cs played 100 ms";
    QTest::newRow("no palette at all")
        << 10 << 0 << -1 << false
        << rect + "disposal 0 (unspecified), transparent none, delay 10 cs played 100 ms, "
                  "no palette (black)";
}

void TestGifinfo::describesFrameFields() {
    QFETCH(int, delay);
    QFETCH(int, disposal);
    QFETCH(int, transparent);
    QFETCH(bool, palette);
    QFETCH(QString, line);

    testgif::Gif gif;
    gif.width = 2;
    gif.height = 2;
    if (palette) {
        gif.global_palette = testgif::palette(4);
    }
    testgif::Frame frame = testgif::solid(2, 2, 1, delay);
    frame.disposal = disposal;
    frame.transparent = transparent;
    gif.frames = {frame};
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Run run = run_gifinfo({write_gif(dir, "one.gif", gif)});
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exit_code, 0);
    // The expected text must equal a whole line. A plain search in the output would also accept a
    // line with an unexpected remark at its end.
    const QStringList lines = run.out.split('\n');
    QVERIFY2(lines.contains(line), qPrintable(run.out));
}

// A frame reaching past the canvas: its stored rectangle, and the part that can be seen.
void TestGifinfo::describesClippedFrame() {
    testgif::Gif gif;
    gif.width = 2;
    gif.height = 2;
    gif.global_palette = testgif::palette(4);
    testgif::Frame big = testgif::solid(300, 5, 2);
    // From column 1 of a canvas 2 wide and 2 high, only one column and two rows of the 300x5 frame
    // can be seen, hence the 1x2 in the report.
    big.left = 1;
    gif.frames = {testgif::solid(2, 2, 1), big};
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Run run = run_gifinfo({write_gif(dir, "clipped.gif", gif)});
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(
        run.out.contains("\nframe 2: rect 1,0 300x5 (1x2 inside the canvas), not interlaced, "),
        qPrintable(run.out));
    // Reaching past the canvas does not count as damage.
    QVERIFY2(run.out.contains("\nstatus: ok"), qPrintable(run.out));
}

void TestGifinfo::describesLoopRule_data() {
    QTest::addColumn<int>("loop_count");
    QTest::addColumn<QString>("line");
    // -1 makes a file without the looping extension, which is not the same as a stored 0: the
    // first plays once, the second forever.
    QTest::newRow("no looping extension") << -1 << "loop: plays once";
    QTest::newRow("zero") << 0 << "loop: loops forever";
    // One play and two repeats make three.
    QTest::newRow("two more plays") << 2 << "loop: plays 3 times";
}

void TestGifinfo::describesLoopRule() {
    QFETCH(int, loop_count);
    QFETCH(QString, line);

    testgif::Gif gif;
    gif.global_palette = testgif::palette(2);
    gif.loop_count = loop_count;
    gif.frames = {testgif::solid(1, 1, 0), testgif::solid(1, 1, 1)};
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Run run = run_gifinfo({write_gif(dir, "loop.gif", gif)});
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.out.split('\n').contains(line), qPrintable(run.out));
}

void TestGifinfo::truncatedFileShowsWhatDecoded() {
    testgif::Gif gif;
    gif.width = 16;
    gif.height = 16;
    gif.global_palette = testgif::palette(4);
    gif.frames = {testgif::solid(16, 16, 1), testgif::solid(16, 16, 2)};
    std::vector<std::uint8_t> bytes = testgif::encode(gif);
    // Cut inside the second frame's image data: trailer, block end and some data go.
    bytes.resize(bytes.size() - 40);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("cut.gif");
    testgif::write_file(path.toStdString(), bytes);
    const QString frames = dir.filePath("frames");

    const Run run = run_gifinfo({"--frames", frames, path});
    QVERIFY2(run.finished, qPrintable(run.err));
    // Damage is not a failure as long as something can be shown: the exit code stays 0, standard
    // error stays empty, and the status line of the report carries the news.
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.err, QString());
    const QStringList lines = run.out.split('\n');
    QVERIFY2(lines.contains("frames: 2"), qPrintable(run.out));
    // The number of rows is left open, because it depends on how many the shortened data still
    // yields.
    QVERIFY2(run.out.contains(QRegularExpression("\nframe 2: [^\n]*, rows decoded \\d+ of 16\n")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QRegularExpression("\nstatus: damaged: \\S[^\n]*\n$")),
             qPrintable(run.out));
    // The engine's message and the frame lines count alike: the damaged frame is frame 2.
    QVERIFY2(run.out.contains(QRegularExpression("\nstatus: damaged: [^\n]*\\bframe 2\\b")),
             qPrintable(run.out));
    QCOMPARE(QDir(frames).entryList(QDir::Files), QStringList({"frame-001.png", "frame-002.png"}));
    // Rows the data did not reach leave the first frame showing, as the viewer draws it.
    const QImage second = QImage(frames + "/frame-002.png").convertToFormat(QImage::Format_ARGB32);
    // The first pixel comes from the second frame, colour 2, and the last one from the first
    // frame, colour 1. Palette entries have no alpha, so full opacity is added before comparing.
    QCOMPARE(second.pixel(0, 0), 0xff000000 | gif.global_palette[2]);
    QCOMPARE(second.pixel(15, 15), 0xff000000 | gif.global_palette[1]);
}

// Frames decoded on several threads are composited in the same order to the same canvases, with
// the same report and the same damage, as when each is decoded as it comes.
void TestGifinfo::threadsChangeNothing_data() {
    QTest::addColumn<QByteArray>("bytes");
    testgif::Gif patches;
    patches.width = patches.height = 24;
    patches.global_palette = testgif::palette(16);
    patches.loop_count = 0;
    // The steps differ so that many combinations occur: disposal repeats every 4 frames and
    // interlacing every 3, which makes 12 different pairs. Some patches also reach past the
    // canvas: for k = 3 the patch starts at column 15 and is 11 wide, on a canvas of 24.
    for (int k = 0; k < 30; ++k) {
        testgif::Frame frame = testgif::solid(8 + k % 5, 6 + k % 7, std::uint8_t(k % 16));
        frame.left = (k * 5) % 16;
        frame.top = (k * 3) % 18;
        frame.disposal = k % 4;
        frame.interlaced = k % 3 == 0;
        patches.frames.push_back(frame);
    }
    const std::vector<std::uint8_t> whole = testgif::encode(patches);
    QTest::newRow("thirty patches, every disposal")
        << QByteArray(reinterpret_cast<const char*>(whole.data()), qsizetype(whole.size()));
    QTest::newRow("cut inside a late frame")
        << QByteArray(reinterpret_cast<const char*>(whole.data()), qsizetype(whole.size() - 60));
    std::vector<std::uint8_t> damaged = whole;
    damaged[damaged.size() / 2] ^= 0xff; // a code stream in the middle goes wrong
    QTest::newRow("damaged in the middle")
        << QByteArray(reinterpret_cast<const char*>(damaged.data()), qsizetype(damaged.size()));
    // Frames large enough that, once a megapixel of them has decoded as they come, the rest go
    // to the workers: the hand-over in the middle of the file changes nothing either.
    testgif::Gif large;
    large.width = large.height = 300;
    large.global_palette = testgif::palette(16);
    // Each frame has about 87,000 pixels, so a megapixel is passed at about the twelfth of the
    // twenty, which leaves several frames for the workers.
    for (int k = 0; k < 20; ++k) {
        testgif::Frame frame = testgif::solid(300 - k, 290, std::uint8_t(k % 16));
        // Scattered pixels of other colours keep a frame from being one long run. The step grows
        // with k, so the pattern differs from frame to frame.
        for (std::size_t i = 0; i < frame.indices.size(); i += 7 + k)
            frame.indices[i] = std::uint8_t((i / 7) % 16);
        frame.left = k;
        frame.disposal = k % 4;
        large.frames.push_back(frame);
    }
    const std::vector<std::uint8_t> big = testgif::encode(large);
    QTest::newRow("large frames, handed to workers")
        << QByteArray(reinterpret_cast<const char*>(big.data()), qsizetype(big.size()));
    std::vector<std::uint8_t> bigDamaged = big;
    // Seven eighths into the file lies among the last few frames. The earlier frames have more
    // scattered pixels and so tend to take more bytes, which moves this point later still.
    bigDamaged[bigDamaged.size() * 7 / 8] ^= 0xff; // after the hand-over
    QTest::newRow("large frames, damaged after the hand-over") << QByteArray(
        reinterpret_cast<const char*>(bigDamaged.data()), qsizetype(bigDamaged.size()));
}

void TestGifinfo::threadsChangeNothing() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("frames.gif");
    testgif::write_file(path.toStdString(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    QStringList outputs;
    QList<QStringList> listings;
    // One thread gives the reference and four give the result to check. Both runs read the same
    // path, so even the report's first line must agree and the outputs can be compared whole.
    for (const QString threads : {"1", "4"}) {
        const QString frames = dir.filePath("frames-" + threads);
        const Run run = run_gifinfo({"--threads", threads, "--frames", frames, path});
        QVERIFY2(run.finished, qPrintable(run.err));
        outputs << run.out;
        listings << QDir(frames).entryList(QDir::Files);
    }
    QCOMPARE(outputs[1], outputs[0]);
    QCOMPARE(listings[1], listings[0]);
    // If neither run wrote a frame, the listings would be equal and the loop below would compare
    // nothing, so the test would pass without having tested anything.
    QVERIFY(!listings[0].isEmpty());
    for (const QString& name : listings[0]) {
        QFile one(dir.filePath("frames-1/" + name));
        QFile four(dir.filePath("frames-4/" + name));
        QVERIFY(one.open(QIODevice::ReadOnly) && four.open(QIODevice::ReadOnly));
        // The files must agree byte for byte, which is stricter than equal pixels. The message
        // names the file that differs, as two PNG dumps would tell a reader nothing.
        QVERIFY2(one.readAll() == four.readAll(), qPrintable(name));
    }
}

void TestGifinfo::timesDecoding() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Run run = run_gifinfo({"--time", write_gif(dir, "two.gif", two_frames())});
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exit_code, 0);
    const QStringList lines = run.out.split('\n');
    QVERIFY2(lines.contains("frames: 2"), qPrintable(run.out));
    // Times and speeds vary from run to run, so only their form is checked.
    QVERIFY2(run.out.contains(QRegularExpression("\ntime: \\d+\\.\\d{3} ms\n")),
             qPrintable(run.out));
    // 2 frames of 4x3 canvas pixels.
    QVERIFY2(run.out.contains(
                 QRegularExpression("\nspeed: (\\d+\\.\\d|unmeasurable) Mpx/s \\(0\\.000 Mpx "
                                    "composited\\)\n")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QRegularExpression("\npeak memory: \\d+\\.\\d MiB\n")),
             qPrintable(run.out));
    QVERIFY(lines.contains("status: ok"));
    // Timing must not write anything: the input is still the only file in the folder.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files) == QStringList({"two.gif"}));
}

void TestGifinfo::refusesWhatCannotShow_data() {
    QTest::addColumn<QByteArray>("bytes"); // null: the file does not exist
    QTest::addColumn<QString>("reason");   // part of the message on standard error

    testgif::Gif no_frames;
    no_frames.global_palette = testgif::palette(2);
    testgif::Gif huge;
    // The largest size that the 16-bit fields of a GIF can state. At 4 bytes a pixel such a canvas
    // would take about 16 GiB, though the file itself holds a single pixel. It must be refused,
    // not attempted.
    huge.width = 65535;
    huge.height = 65535;
    huge.global_palette = testgif::palette(2);
    huge.frames = {testgif::solid(1, 1, 1)};
    const auto array = [](const std::vector<std::uint8_t>& bytes) {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    };

    QTest::newRow("missing") << QByteArray() << "No such file";
    QTest::newRow("empty") << QByteArray("") << "";
    QTest::newRow("text") << QByteArray("hello, not a picture\n") << "";
    QTest::newRow("header only") << array(testgif::encode(no_frames)) << "";
    QTest::newRow("65535 x 65535 screen") << array(testgif::encode(huge)) << "";
}

void TestGifinfo::refusesWhatCannotShow() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("bad.gif");
    // isNull() and not isEmpty(): a row with an empty array still makes a file, one of zero bytes,
    // while a null array makes none.
    if (!bytes.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    const QString frames = dir.filePath("frames");
    const Run run = run_gifinfo({"--frames", frames, path});
    QVERIFY2(run.finished, qPrintable(run.err));
    // Exit code 1 means that the work on a file failed. A mistake on the command line gives 2, as
    // checksItsCommandLine() expects.
    QCOMPARE(run.exit_code, 1);
    // One line naming the file and a reason.
    QVERIFY2(run.err.startsWith("gifinfo: " + path + ": "), qPrintable(run.err));
    // More than five characters must follow the prefix, so an error line that names the file but
    // gives no reason fails.
    QVERIFY2(run.err.size() > QString("gifinfo: " + path + ": ").size() + 5, qPrintable(run.err));
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    // The frames folder must not appear for a file that has nothing to show.
    QVERIFY(!QFileInfo::exists(frames));
}

void TestGifinfo::refusesWhatIsNotAFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe") << "fifo"
                                << "cannot read the file: it is a named pipe, not a file";
    QTest::newRow("device") << "device"
                            << "cannot read the file: it is a device, not a file";
    QTest::newRow("folder") << "folder"
                            << "cannot read the file: it is a folder, not a file";
}

// Refused at once, with what it is: a named pipe must not make gifinfo wait for a writer.
void TestGifinfo::refusesWhatIsNotAFile() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("x.gif");
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "device") {
        // A symbolic link, so gifinfo has to judge what the name leads to and not the link itself.
        QVERIFY(QFile::link("/dev/null", path));
    } else {
        QVERIFY(QDir(dir.path()).mkdir("x.gif"));
    }
    const Run run = run_gifinfo({path});
    // If gifinfo waited for a writer on the pipe, run_program() would kill it after 30 seconds and
    // `finished` would be false.
    QVERIFY2(run.finished, "gifinfo did not end on its own");
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.err, "gifinfo: " + path + ": " + reason + "\n");
}

void TestGifinfo::reportsUnwritableFramesFolder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString gif = write_gif(dir, "two.gif", two_frames());
    // A plain file where the folder should be.
    const Run run = run_gifinfo({"--frames", gif, gif});
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exit_code, 1);
    QVERIFY2(run.err.startsWith("gifinfo: " + gif + ": "), qPrintable(run.err));
    // No report is printed either, so a script reading standard output does not mistake a failed
    // run for a good one.
    QCOMPARE(run.out, QString());
}

// Many threads on a large canvas of frames that hardly decode, under an address-space limit:
// threads and frames that do not fit end the work with a sentence, never an abort.
void TestGifinfo::tightMemoryIsAClearError() {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves a very large range of addresses for its own records, and the limit
    // counts reserved addresses, not just memory in use.
    QSKIP("the address sanitizer needs more address space than the limit leaves");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    testgif::Gif gif;
    // At 4 bytes a pixel one canvas of this size is 64 MiB, so the 700 MiB allowed below would
    // hold about ten of them, far fewer than the 64 threads or the 200 frames.
    gif.width = gif.height = 4096;
    gif.global_palette = testgif::palette(4);
    for (int k = 0; k < 200; ++k) {
        testgif::Frame frame;
        frame.width = frame.height = 4096;
        frame.image_data = {0x04, 0x01, 0x05}; // clear, one pixel, end: the rest never comes
        gif.frames.push_back(frame);
    }
    const QString path = write_gif(dir, "sparse.gif", gif);
    const Run run =
        run_program(qEnvironmentVariable("GIFINFO"), {"--time", "--threads", "64", path}, [] {
            // 700 MiB as soft and as hard limit. It is set in the child, so the test process keeps
            // its own.
            const rlimit limit{700u << 20, 700u << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        });
    QVERIFY2(run.finished, qPrintable(run.err)); // not killed by an uncaught exception
    // The C++ runtime prints this word when an exception is not caught.
    QVERIFY2(!run.err.contains("terminate"), qPrintable(run.err));
    // Succeeding within the limit is fine too, since how much fits depends on the system. What is
    // checked is how it fails: with exit code 1 and one of the two sentences.
    if (run.exit_code != 0) {
        QCOMPARE(run.exit_code, 1);
        QVERIFY2(run.err.contains("not enough memory") || run.err.contains("system refused"),
                 qPrintable(run.err));
    }
}

void TestGifinfo::leavesNoPartialFrame_data() {
    QTest::addColumn<bool>("full_disk"); // false: a file size limit
    QTest::addColumn<QString>("reason");
    QTest::newRow("file size limit") << false << "File too large";
    QTest::newRow("full file system") << true << "No space left on device";
}

// The second frame does not fit: the first stays whole, the second leaves nothing behind, not
// even a temporary file, and the system's reason is given with the frame's path.
void TestGifinfo::leavesNoPartialFrame() {
    QFETCH(bool, full_disk);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The second frame holds 16,384 bytes of noise, which hardly compress. Its PNG cannot fit
    // under the 4 KiB size limit or in the 8 KiB left on the small disk, while that of the
    // one-pixel frame fits either.
    const QString gif = write_gif(dir, "noise.gif", small_then_noise());
    QString frames = dir.filePath("frames");
    QString first_frame = frames + "/frame-001.png";
    Run run;
    QStringList listing; // every name in the frames folder, hidden ones too
    if (!full_disk) {
        // Writes past 4 KiB fail with EFBIG, and the signal that would end the process is ignored.
        run = run_program(qEnvironmentVariable("GIFINFO"), {"--frames", frames, gif}, [] {
            // The limit counts only for files. Output sent through a pipe, as gifinfo's is here,
            // does not fall under it.
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // An ignored signal stays ignored when the child turns into gifinfo. Without this the
            // signal would end gifinfo before it could see the failed write and report it.
            std::signal(SIGXFSZ, SIG_IGN);
        });
        listing = QDir(frames).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                         QDir::NoDotAndDotDot);
    } else {
        const QString unshare = QStandardPaths::findExecutable("unshare");
        const QStringList private_mounts = {"--mount", "--propagation", "private"};
        // Having root and the program is not always enough, as a container may forbid new
        // namespaces. A trial run of /bin/true finds out, and the case is then skipped, not
        // failed.
        if (::geteuid() != 0 || unshare.isEmpty() ||
            QProcess::execute(unshare, private_mounts + QStringList{"/bin/true"}) != 0) {
            QSKIP("a full file system is a small tmpfs, mounted in a mount namespace of its own: "
                  "that needs root and unshare");
        }
        const QString disk = dir.filePath("disk");
        QVERIFY(QDir().mkpath(disk));
        // The frames now lie on the small disk, which is gone once the script ends. The first one
        // is therefore looked for outside it, where the script copies it.
        frames = disk + "/frames";
        first_frame = dir.filePath("frame-001.png");
        // After `-c` and the script, the shell takes the next word as its own name, $0. So `disk`
        // becomes $1, `gif` $2 and `first_frame` $3, as the script expects.
        const Run script =
            run_program(unshare, private_mounts + QStringList{"/bin/sh", "-c", full_disk_script,
                                                              "sh", disk, gif, first_frame});
        // The script gives 97 only when the mount fails, which says something about the machine
        // and not about gifinfo. Any other failure, such as 98 for the filler, fails the test
        // below.
        if (script.exit_code == 97) {
            QSKIP(qPrintable("cannot mount a tmpfs here: " + script.err));
        }
        // This is the exit code of the script's last command, the copy of the first frame, so 0
        // also means that this frame exists. gifinfo's own code is read from the output.
        QVERIFY2(script.finished && script.exit_code == 0, qPrintable(script.err));
        QStringList lines = script.out.split('\n', Qt::SkipEmptyParts);
        // Whatever gifinfo printed to standard output would come before this line, so asking for
        // it first also checks that gifinfo printed nothing.
        QVERIFY2(!lines.isEmpty() && lines.first().startsWith("exit "), qPrintable(script.out));
        run.finished = true;
        // Skips the five characters of "exit " and reads the number. What remains in `lines` after
        // this are the names found in the frames folder.
        run.exit_code = lines.takeFirst().mid(5).toInt();
        run.err = script.err;
        listing = lines;
    }
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(listing, QStringList{"frame-001.png"});
    QCOMPARE(run.err,
             "gifinfo: " + frames + "/frame-002.png: cannot write the frame: " + reason + "\n");
    // An image that cannot be read has the size 0x0, so this also shows that the first frame can
    // still be loaded.
    QCOMPARE(QImage(first_frame).size(), QSize(128, 128));
}

void TestGifinfo::checksItsCommandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit_code");
    // How standard error must begin, not all of it, since the usage text follows. The files named
    // in these rows are not created by the test: the mistake must be found before any file is
    // opened, or the exit code would be 1.
    QTest::addColumn<QString>("err");

    QTest::newRow("help") << QStringList{"--help"} << 0 << "";
    QTest::newRow("nothing") << QStringList{} << 2 << "gifinfo: no file given\n";
    QTest::newRow("unknown option")
        << QStringList{"--fast", "a.gif"} << 2 << "gifinfo: unknown option '--fast'\n";
    QTest::newRow("frames without folder")
        << QStringList{"--frames"} << 2 << "gifinfo: --frames needs a folder\n";
    QTest::newRow("threads without a number")
        << QStringList{"a.gif", "--threads"} << 2 << "gifinfo: --threads needs a number";
    // Zero is refused with the same message as a missing number.
    QTest::newRow("no threads") << QStringList{"--threads", "0", "a.gif"} << 2
                                << "gifinfo: --threads needs a number";
    QTest::newRow("two files") << QStringList{"a.gif", "b.gif"} << 2
                               << "gifinfo: only one file at a time\n";
    // The common start of the message for every malformed range. Each row adds the text that was
    // given, which is empty when `--range` is the last word.
    const QString bad_range = "gifinfo: --range needs two frame numbers A-B, from 1, A no greater "
                              "than B (as in 2-4); ";
    QTest::newRow("range from 0") << QStringList{"--range", "0-3", "--export-gif", "o.gif", "a.gif"}
                                  << 2 << bad_range + "'0-3' is not\n";
    QTest::newRow("range backwards") << QStringList{"--range", "4-2", "--frames", "d", "a.gif"} << 2
                                     << bad_range + "'4-2' is not\n";
    QTest::newRow("range of one number")
        << QStringList{"--range", "3", "--frames", "d", "a.gif"} << 2 << bad_range + "'3' is not\n";
    QTest::newRow("range without numbers")
        << QStringList{"--frames", "d", "a.gif", "--range"} << 2 << bad_range + "'' is not\n";
    // A well-formed range, refused because there is nothing for it to limit: the plain report
    // always covers the whole file.
    QTest::newRow("range alone")
        << QStringList{"--range", "1-2", "a.gif"} << 2
        << "gifinfo: --range limits --frames, --export-webp and --export-gif: give one of them\n";
    QTest::newRow("export without a file")
        << QStringList{"a.gif", "--export-webp"} << 2 << "gifinfo: --export-webp needs a file\n";
    QTest::newRow("export timed")
        << QStringList{"--time", "--export-gif", "o.gif", "a.gif"} << 2
        << "gifinfo: an export and --time cannot be combined: writing would be timed too\n";
    QTest::newRow("both exports to one file")
        << QStringList{"--export-gif", "o", "--export-webp", "o", "a.gif"} << 2
        << "gifinfo: --export-webp and --export-gif name the same file\n";
}

void TestGifinfo::checksItsCommandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, exit_code);
    QFETCH(QString, err);

    const Run run = run_gifinfo(args);
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exit_code, exit_code);
    // The usage text goes with every mistake, to standard error; --help prints it normally.
    if (err.isEmpty()) {
        QCOMPARE(run.err, QString());
    } else {
        QVERIFY2(run.err.startsWith(err), qPrintable(run.err));
    }
    // The usage text goes to standard output when it was asked for and to standard error after a
    // mistake.
    QVERIFY((exit_code == 0 ? run.out : run.err).contains("Usage: gifinfo"));
}

void TestGifinfo::exportsFramesAsNewAnimations_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("range");       // empty: every frame
    QTest::addColumn<QString>("gif_refusal"); // empty: the GIF export is made
    const auto array = [](const std::vector<std::uint8_t>& bytes) {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    };

    const QByteArray gif = array(testgif::encode(five_frames()));
    QTest::newRow("GIF, every frame") << gif << "gif"
                                      << ""
                                      << "";
    // Frame 2 is a patch over frame 1, so the first exported frame must be the whole composed
    // canvas, even though frame 1 itself is not exported.
    QTest::newRow("GIF, frames 2 to 4") << gif << "gif"
                                        << "2-4"
                                        << "";
    QTest::newRow("GIF, its last two frames") << gif << "gif"
                                              << "4-5"
                                              << "";
    // The refusal names frame 2, the number in the source file, although it is the first frame of
    // the range.
    QTest::newRow("GIF gathering more than 256 colours in frame 2")
        << array(testgif::encode(gathering_colours())) << "gif"
        << "2-3"
        << "frame 2 has more than 256 colours, which a GIF frame cannot hold (transparency "
           "counts as one)";
    // Frame 1 has only opaque and fully transparent pixels and would pass, so the refusal must
    // name frame 2.
    QTest::newRow("WebP, half-transparent frame 2")
        << array(testwebp::encode(half_transparent_webp())) << "webp"
        << "1-3"
        << "frame 2 has partly transparent pixels, which a GIF cannot hold (a GIF pixel is "
           "either opaque or transparent)";
}

// Exported, then read back by gifinfo itself: the same canvases pixel for pixel (as its frame
// files), the same played delays and loop rule; a GIF refused leaves no file.
void TestGifinfo::exportsFramesAsNewAnimations() {
    QFETCH(QByteArray, source);
    QFETCH(QString, suffix);
    QFETCH(QString, range);
    QFETCH(QString, gif_refusal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath("in." + suffix);
    {
        // The file lives in a block of its own, so it is closed and its data written out before
        // gifinfo reads it.
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(source), source.size());
    }
    const QStringList limit = range.isEmpty() ? QStringList{} : QStringList{"--range", range};
    const QString expected_frames = dir.filePath("expected");
    // The order matters: when the GIF is refused, the listing below expects the WebP of the first
    // pass to be there already.
    for (const QString& format : {QString("webp"), QString("gif")}) {
        const QString out = dir.filePath("out." + format);
        // One run writes both the PNG frames and the export. The PNGs are the reference for the
        // export, so this test compares the two with each other. Whether the canvases themselves
        // are right is for the tests above.
        const Run run = run_gifinfo(
            limit + QStringList{"--frames", expected_frames, "--export-" + format, out, input});
        QVERIFY2(run.finished, qPrintable(run.err));
        if (format == "gif" && !gif_refusal.isEmpty()) {
            QCOMPARE(run.err, "gifinfo: " + out + ": cannot export: " + gif_refusal + "\n");
            QCOMPARE(run.exit_code, 1);
            QVERIFY(!QFileInfo::exists(out));
            // Hidden files are listed too, so a temporary file left over from the refused export
            // would be noticed.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                     QStringList({"in." + suffix, "out.webp"}));
            continue;
        }
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exit_code, 0);
        const QStringList expected_names = QDir(expected_frames).entryList(QDir::Files);
        const QString size = QString::number(QFileInfo(out).size());
        // Frame files keep their numbers from the source. From frame-002.png the three characters
        // after "frame-" are 002, and without leading zeros 2, the way the export line writes it.
        const QString first = expected_names.first().mid(6, 3).remove(QRegularExpression("^0+"));
        const QString last = expected_names.last().mid(6, 3).remove(QRegularExpression("^0+"));
        QVERIFY2(run.out.endsWith("export: " + out + ": " + (format == "gif" ? "GIF" : "WebP") +
                                  ", frames " + first + "-" + last + ", " + size + " bytes\n"),
                 qPrintable(run.out));
        // Shows that exactly the frames asked for were written: files 002 to 004 for the range
        // 2-4.
        QVERIFY(range.isEmpty() || range == first + "-" + last);

        const QString read_frames = dir.filePath("read-" + format);
        const Run read = run_gifinfo({"--frames", read_frames, out});
        QVERIFY2(read.finished && read.exit_code == 0, qPrintable(read.err));
        const QStringList read_names = QDir(read_frames).entryList(QDir::Files);
        // An exporter that merged two equal neighbouring frames into one would fail here. Each
        // frame must stay a frame.
        QCOMPARE(read_names.size(), expected_names.size());
        // Matched by position and not by name, because the export counts from 1 again: for the
        // range 2-4, frame-002.png of the source belongs to frame-001.png read back.
        for (qsizetype i = 0; i < read_names.size(); ++i) {
            const QImage expected = QImage(expected_frames + "/" + expected_names[i])
                                        .convertToFormat(QImage::Format_ARGB32);
            QImage got =
                QImage(read_frames + "/" + read_names[i]).convertToFormat(QImage::Format_ARGB32);
            QVERIFY(!expected.isNull());
            // Fully transparent pixels have no colour.
            for (QImage* image : {const_cast<QImage*>(&expected), &got}) {
                for (int y = 0; y < image->height(); ++y) {
                    auto* row = reinterpret_cast<QRgb*>(image->scanLine(y));
                    for (int x = 0; x < image->width(); ++x) {
                        // A pixel of alpha 0 may be stored with any colour. Both images get 0
                        // there, so that such invisible differences do not count.
                        row[x] = qAlpha(row[x]) == 0 ? 0 : row[x];
                    }
                }
            }
            QVERIFY2(got == expected, qPrintable(format + " " + read_names[i]));
        }
        // The delays and the loop rule of the frames exported, as the source's report says them.
        const Run whole = run_gifinfo({input});
        // Played times are compared, not stored ones: a GIF delay of 0 and one of 100 ms both play
        // 100 ms. The WebP source's 33 ms, which hundredths of a second cannot hold, never meets a
        // GIF, as that export is refused.
        QStringList expected_timing = timing_lines(whole.out);
        const QString loop = expected_timing.takeFirst();
        // With the loop line taken off, entry 0 belongs to frame 1. The range 2-4 therefore takes
        // 3 entries from entry 1 on.
        expected_timing = expected_timing.mid(first.toInt() - 1, read_names.size());
        expected_timing.prepend(loop);
        QCOMPARE(timing_lines(read.out), expected_timing);
    }
}

// Checked before anything is written.
void TestGifinfo::refusesARangePastTheLastFrame() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString gif = write_gif(dir, "five.gif", five_frames());
    // Frames 4 and 5 exist and 6 does not. The whole request is refused and not cut down to 4-5.
    const Run run = run_gifinfo({"--range", "4-6", "--frames", dir.filePath("frames"),
                                 "--export-gif", dir.filePath("out.gif"), gif});
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.err,
             "gifinfo: " + gif + ": --range 4-6 goes past the last frame: the file has 5 frames\n");
    // Folders are listed too, so neither the frames folder nor out.gif may have been made.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"five.gif"});
}

// Starts a QCoreApplication and no graphical one, so the tests run without a display. QImage works
// without one.
QTEST_GUILESS_MAIN(TestGifinfo)
#include "test_gifinfo.moc"
