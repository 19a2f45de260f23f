// zoetrel_bench_playback: how closely GIF playback keeps time, and what it costs, against QMovie.
//
// The parent makes the test files and runs every case in a child process of its own, so that
// each peak memory figure belongs to one player and one file only.
#include "platform/graphics/gif_image.h"
#include "platform/vcl/image.h"

#include "gif_writer.h"
#include "sample_gifs.h"
#include "webp_writer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

struct FileSpec {
    const char* name;
    int width, height, frames, delayCs;
    bool smallRegions;
    const char* what;
    bool webp = false; ///< the same frames as an animated WebP (lossless, as gif2webp makes)
};

const FileSpec kFiles[] = {
    {"hd", 1920, 1080, 120, 4, false, "1920x1080, 120 full frames, 40 ms"},
    {"small", 480, 270, 600, 2, true, "480x270, 600 small-region frames, 20 ms"},
    {"clamp", 480, 270, 40, 1, false, "480x270, 40 full frames, 10 ms (plays as 100 ms)"},
    {"hd300", 1920, 1080, 300, 4, false,
     "1920x1080, 300 full frames, 40 ms (more than the frame cache holds)"},
    {"hd-webp", 1920, 1080, 120, 4, false, "the hd frames as an animated WebP", true},
    {"small-webp", 480, 270, 600, 2, true, "the small frames as an animated WebP", true},
};

// The GIF set's frames through the same palette, as whole canvases for libwebp's encoder, which
// finds the area each frame changed.
void MakeWebPFile(const FileSpec& sample, const QString& path) {
    const std::vector<std::uint32_t> palette = testgif::palette(256);
    testwebp::CanvasEncoder encoder(sample.width, sample.height, 0, true);
    std::vector<std::uint32_t> canvas(std::size_t(sample.width) * std::size_t(sample.height));
    for (int k = 0; k < sample.frames; ++k) {
        int left = 0, top = 0, width = sample.width, height = sample.height;
        if (sample.smallRegions && k > 0) {
            width = sample.width / 10;
            height = sample.height / 10;
            left = (k * 13) % (sample.width - width);
            top = (k * 7) % (sample.height - height);
        }
        const std::vector<std::uint8_t> indices = benchgif::MovingShapes(width, height, k);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                canvas[std::size_t(top + y) * std::size_t(sample.width) + std::size_t(left + x)] =
                    0xff000000u | palette[indices[std::size_t(y) * std::size_t(width) + x]];
        encoder.add(canvas, sample.delayCs * 10);
    }
    testwebp::write_file(path.toLocal8Bit().constData(), encoder.finish());
}

void MakeFile(const FileSpec& sample, const QString& path) {
    if (sample.webp) {
        MakeWebPFile(sample, path);
        return;
    }
    benchgif::WriteMovingShapes(path.toStdString(), sample.width, sample.height, sample.frames,
                                sample.delayCs, sample.smallRegions);
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory of this process, in MiB.
double PeakMiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// What a child measures: the moments loops began as seen, and the processor time used by then.
// A player that falls behind by more than a loop skips loops, so each moment keeps its loop.
struct Loops {
    QElapsedTimer clock;
    std::vector<int> index;
    std::vector<double> startMs;
    std::vector<double> cpuS;
    void Mark(int loop) {
        index.push_back(loop);
        startMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpuS.push_back(CpuSeconds());
    }
    int Last() const { return index.empty() ? -1 : index.back(); }
    /// Done once `loops` whole loops were seen after the second new loop start: the first new
    /// start may come late (a player catching up on the first loop), so timing begins after it.
    bool Done(int loops) const { return index.size() >= 3 && index.back() >= index[2] + loops; }
};

int RunChild(const QString& player, const QString& path, int speed, int loops, int scalePercent,
             double idealLoopMs) {
    QWidget window;
    Loops measured;
    double loadMs = 0;
    std::unique_ptr<QMovie> movie;
    QElapsedTimer load;
    load.start();
    if (player.startsWith("zoetrel")) {
        auto* image = new TImage(&window);
        image->SetProportional(true);
        image->SetCenter(true);
        image->SetAutoSize(true);
        image->Picture()->LoadFromFile(path);
        auto* gif = qobject_cast<TGIFImage*>(image->Picture()->Graphic());
        loadMs = double(load.nsecsElapsed()) / 1e6;
        image->SetAutoSize(false);
        image->SetBounds(0, 0, image->Width() * scalePercent / 100,
                         image->Height() * scalePercent / 100);
        window.resize(image->size());
        window.show();
        QObject::connect(gif, &TGIFImage::changed, &window, [&measured, gif, loops] {
            if (gif->CurrentLoop() > measured.Last()) {
                measured.Mark(gif->CurrentLoop());
                if (measured.Done(loops))
                    QApplication::quit();
            }
        });
        measured.clock.start();
        measured.Mark(0);
        gif->SetAnimationSpeed(speed);
        gif->SetAnimate(true);
        // Backwards once the first play has read the file.
        if (player == "zoetrel-reverse")
            gif->SetDirection(zoetrel::PlayDirection::reverse);
    } else {
        movie = std::make_unique<QMovie>(path);
        movie->setCacheMode(player == "qmovie-cacheall" ? QMovie::CacheAll : QMovie::CacheNone);
        movie->setSpeed(speed);
        auto* label = new QLabel(&window);
        label->setMovie(movie.get());
        if (scalePercent != 100)
            movie->setScaledSize(movie->frameRect().size() * scalePercent / 100);
        // The first frame 0 is the start, already marked; each later one begins a loop.
        QObject::connect(movie.get(), &QMovie::frameChanged, &window,
                         [&measured, loops, seenLater = false](int n) mutable {
                             if (n > 0)
                                 seenLater = true;
                             if (n == 0 && seenLater) {
                                 measured.Mark(measured.Last() + 1);
                                 if (measured.Done(loops))
                                     QApplication::quit();
                             }
                         });
        measured.clock.start();
        measured.Mark(0);
        movie->start();
        loadMs = double(load.nsecsElapsed()) / 1e6;
        label->adjustSize();
        window.resize(label->size());
        window.show();
    }
    // A player that falls far behind still ends.
    QTimer::singleShot(int(idealLoopMs * loops * 8 + 20000), &window,
                       [] { QApplication::exit(2); });
    const int exitCode = QApplication::exec();
    const std::size_t n = measured.startMs.size();
    if (n < 2) {
        std::printf("nan nan nan nan %.1f %.1f %d 0\n", loadMs, PeakMiB(), exitCode);
        return 0;
    }
    // Loop 1 alone (it may include decoding the file), then every loop after it as seen.
    const auto& at = measured.startMs;
    const auto& loop = measured.index;
    if (qEnvironmentVariableIsSet("BENCH_DEBUG"))
        for (std::size_t i = 0; i < n; ++i)
            std::fprintf(stderr, "loop %d at %.1f ms\n", loop[i], at[i]);
    const double first = (at[1] - at[0]) / idealLoopMs;
    int skipped = 0;
    for (std::size_t i = 1; i < n; ++i)
        skipped += loop[i] - loop[i - 1] - 1;
    double later = std::nan("");
    double worst = std::nan("");
    double cpuPerLoop = (measured.cpuS[1] - measured.cpuS[0]) * 1000 / double(loop[1] - loop[0]);
    if (n > 3) {
        const double loopsSeen = double(loop[n - 1] - loop[2]);
        later = (at[n - 1] - at[2]) / loopsSeen / idealLoopMs;
        worst = 0;
        for (std::size_t i = 3; i < n; ++i)
            worst =
                std::max(worst, (at[i] - at[i - 1]) / double(loop[i] - loop[i - 1]) / idealLoopMs);
        cpuPerLoop = (measured.cpuS[n - 1] - measured.cpuS[2]) * 1000 / loopsSeen;
    }
    std::printf("%.4f %.4f %.4f %.1f %.1f %.1f %d %d\n", first, later, worst, cpuPerLoop, loadMs,
                PeakMiB(), exitCode, skipped);
    return 0;
}

double IdealLoopMs(const FileSpec& sample, int speed) {
    const double delayMs = sample.delayCs <= 1 ? 100.0 : sample.delayCs * 10.0;
    return sample.frames * delayMs * 100.0 / speed;
}

int RunParent(const QStringList& players, const QStringList& files, const QList<int>& speeds,
              int loops, int scalePercent, const QString& keep) {
    QTemporaryDir temporary;
    if (!temporary.isValid())
        return 1;
    const QDir dir(keep.isEmpty() ? temporary.path() : keep);
    std::printf("Playback of %d timed loops per case after two loop starts, drawn at %d %%, "
                "headless (offscreen).\n"
                "Ratios are loop time / ideal (the delays x 100 / speed). first: time until the "
                "first new loop shows; later: mean of the %d loops timed; worst: the slowest "
                "of those; cpu: processor ms per later loop; load: ms to load and show frame 1; "
                "peak: peak resident MiB; skip: loops passed over by a player a whole loop "
                "behind (the deadline clock catching up).\n",
                loops, scalePercent, loops);
    for (const FileSpec& sample : kFiles) {
        if (!files.contains(sample.name))
            continue;
        const QString path = dir.filePath(QString(sample.name) + (sample.webp ? ".webp" : ".gif"));
        if (!QFile::exists(path))
            MakeFile(sample, path);
        std::printf("\n%s: %s, %.1f MiB file\n", sample.name, sample.what,
                    double(QFile(path).size()) / (1 << 20));
        std::printf("%-16s %6s %8s %8s %8s %9s %9s %8s %5s\n", "player", "speed", "first", "later",
                    "worst", "cpu ms", "load ms", "peak MiB", "skip");
        for (int speed : speeds) {
            for (const QString& player : players) {
                QProcess child;
                child.start(QCoreApplication::applicationFilePath(),
                            {"--child", player, "--file", path, "--speed", QString::number(speed),
                             "--loops", QString::number(loops), "--scale",
                             QString::number(scalePercent), "--ideal",
                             QString::number(IdealLoopMs(sample, speed))});
                child.waitForFinished(-1);
                const QStringList v = QString::fromUtf8(child.readAllStandardOutput())
                                          .trimmed()
                                          .split(' ', Qt::SkipEmptyParts);
                if (v.size() < 8) {
                    std::printf("%-16s %6d failed: %s\n", qPrintable(player), speed,
                                child.readAllStandardError().constData());
                    continue;
                }
                std::printf("%-16s %6d %8s %8s %8s %9s %9s %8s %5s%s\n", qPrintable(player), speed,
                            qPrintable(v[0]), qPrintable(v[1]), qPrintable(v[2]), qPrintable(v[3]),
                            qPrintable(v[4]), qPrintable(v[5]), qPrintable(v[7]),
                            v[6] == "0" ? "" : "  (timed out)");
                std::fflush(stdout);
            }
        }
    }
    return 0;
}

// The cost of a step back (the "," key) at natural size: the first one on a freshly opened file
// (it reads every frame to find the last), then the median and worst of stepping back through
// every frame twice, with the frames in the cache.
int RunSteps(const QStringList& files, const QString& keep) {
    QTemporaryDir temporary;
    const QDir dir(keep.isEmpty() ? temporary.path() : keep);
    std::printf("Step back, ms: first (opened afresh: reads every frame), then median and worst "
                "of each pass back through all frames (cache warm).\n");
    std::printf("%-6s %9s %9s %9s %9s %9s\n", "file", "first", "median1", "worst1", "median2",
                "worst2");
    for (const FileSpec& sample : kFiles) {
        if (!files.contains(sample.name))
            continue;
        const QString path = dir.filePath(QString(sample.name) + ".gif");
        if (!QFile::exists(path))
            MakeFile(sample, path);
        TGIFImage image;
        image.LoadFromFile(path);
        QElapsedTimer timer;
        timer.start();
        image.Step(-1);
        const double first = double(timer.nsecsElapsed()) / 1e6;
        double figures[4] = {};
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<double> ms;
            for (int k = 0; k < image.FrameCount(); ++k) {
                timer.restart();
                image.Step(-1);
                ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            std::sort(ms.begin(), ms.end());
            figures[pass * 2] = ms[ms.size() / 2];
            figures[pass * 2 + 1] = ms.back();
        }
        std::printf("%-6s %9.2f %9.2f %9.2f %9.2f %9.2f\n", sample.name, first, figures[0],
                    figures[1], figures[2], figures[3]);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Times GIF playback against QMovie, headless.");
    parser.addHelpOption();
    const QCommandLineOption loops("loops", "Loops timed per case (default 3).", "n", "3");
    const QCommandLineOption scale("scale", "Size drawn, percent of natural (default 100).", "p",
                                   "100");
    const QCommandLineOption players(
        "players", "Comma list of zoetrel, zoetrel-reverse, qmovie, qmovie-cacheall.", "list",
        "zoetrel,qmovie,qmovie-cacheall");
    const QCommandLineOption files("files",
                                   "Comma list of hd, small, clamp, hd300, hd-webp, small-webp.",
                                   "list", "hd,small,clamp,hd-webp,small-webp");
    const QCommandLineOption speeds("speeds", "Comma list of speeds (default 100,1000).", "list",
                                    "100,1000");
    const QCommandLineOption keep("keep", "Folder that keeps the files made (and reuses them).",
                                  "folder");
    const QCommandLineOption steps("steps", "Time stepping back through the files instead.");
    const QCommandLineOption child("child", "Internal: play one case.", "player");
    const QCommandLineOption file("file", "Internal.", "path");
    const QCommandLineOption speed("speed", "Internal.", "percent");
    const QCommandLineOption ideal("ideal", "Internal.", "ms");
    parser.addOptions(
        {keep, loops, scale, players, files, speeds, steps, child, file, speed, ideal});
    parser.process(app);
    if (parser.isSet(steps))
        return RunSteps(parser.value(files).split(','), parser.value(keep));
    if (parser.isSet(child))
        return RunChild(parser.value(child), parser.value(file), parser.value(speed).toInt(),
                        parser.value(loops).toInt(), parser.value(scale).toInt(),
                        parser.value(ideal).toDouble());
    for (const QString& name : parser.value(players).split(','))
        if (name != "zoetrel" && name != "zoetrel-reverse" && name != "qmovie" &&
            name != "qmovie-cacheall") {
            std::fprintf(stderr, "unknown player: %s\n", qPrintable(name));
            return 2;
        }
    QList<int> speedList;
    for (const QString& s : parser.value(speeds).split(','))
        speedList << s.toInt();
    return RunParent(parser.value(players).split(','), parser.value(files).split(','), speedList,
                     parser.value(loops).toInt(), parser.value(scale).toInt(), parser.value(keep));
}
