// zoetrel_bench_playback: how closely GIF, WebP, animated PNG and AVIF playback keeps time, and
// what it costs, against QMovie.
//
// The parent makes the test files and runs every case in a child process of its own, so that
// each peak memory figure belongs to one player and one file only.
#include "platform/graphics/gif_image.h"
#include "platform/vcl/image.h"

#include "gif_writer.h"
#include "sample_animations.h"
#include "sample_gifs.h"
#include "webp_writer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>
#include <vector>

namespace {

// Options choose one of three jobs: timing single steps back inside this process, playing one case
// as a child, or running the comparison table. For the table, missing test files are made first,
// then this same executable is started again for each file, speed and player, one after another. A
// child marks the moments loops begin while Qt's event loop runs, and prints one line of fields
// separated by spaces. The parent tells the outcomes apart by the first word and the number of
// fields, so what RunChild prints and what RunParent indexes must change together.
enum class Kind {
    gif,
    webp, ///< the same frames as an animated WebP (lossless, as gif2webp makes)
    apng, ///< as an animated PNG (palette, deflated, as a converter from GIF makes)
    avif, ///< as an AVIF image sequence (lossy, as phones and web tools make)
};

// One row of the test set. The delay is in hundredths of a second, the unit GIF stores. The kind
// comes last with a default so that the GIF rows can leave it out.
struct FileSpec {
    const char* name;
    int width, height, frames, delayCs;
    bool smallRegions;
    const char* what;
    Kind kind = Kind::gif;
};

// The name is both what --files matches and the stem of the file name. The rows of the other kinds
// repeat the numbers of their GIF row, so that their results can be compared with it.
const FileSpec kFiles[] = {
    {"hd", 1920, 1080, 120, 4, false, "1920x1080, 120 full frames, 40 ms"},
    {"small", 480, 270, 600, 2, true, "480x270, 600 small-region frames, 20 ms"},
    {"clamp", 480, 270, 40, 1, false, "480x270, 40 full frames, 10 ms (plays as 100 ms)"},
    {"hd300", 1920, 1080, 300, 4, false,
     "1920x1080, 300 full frames, 40 ms (more than the frame cache holds)"},
    {"hd-webp", 1920, 1080, 120, 4, false, "the hd frames as an animated WebP", Kind::webp},
    {"small-webp", 480, 270, 600, 2, true, "the small frames as an animated WebP", Kind::webp},
    {"hd-apng", 1920, 1080, 120, 4, false, "the hd frames as an animated PNG", Kind::apng},
    {"small-apng", 480, 270, 600, 2, true, "the small frames as an animated PNG", Kind::apng},
    {"hd-avif", 1920, 1080, 120, 4, false, "the hd frames as an AVIF sequence", Kind::avif},
    {"small-avif", 480, 270, 600, 2, true, "the small frames as an AVIF sequence", Kind::avif},
};

// The extension is looked up by the enum's value, so the array must keep the order of Kind:
// hd-apng has kind 2 and becomes hd-apng.png.
QString FileName(const FileSpec& sample) {
    static const char* const kExtensions[] = {".gif", ".webp", ".png", ".avif"};
    return QString(sample.name) + kExtensions[int(sample.kind)];
}

// The GIF set's frames through the same palette, as whole canvases for libwebp's encoder, which
// finds the area each frame changed.
void MakeWebPFile(const FileSpec& sample, const QString& path) {
    testwebp::CanvasEncoder encoder(sample.width, sample.height, 0, true);
    // One canvas serves the whole file: a small-region frame draws over what the frames before it
    // left, so the frames have to be drawn in order from 0.
    benchanim::MovingShapesCanvas canvas(sample.width, sample.height, sample.smallRegions);
    for (int k = 0; k < sample.frames; ++k)
        encoder.add(canvas.Draw(k), sample.delayCs * 10);
    testwebp::write_file(path.toLocal8Bit().constData(), encoder.finish());
}

/// False when this build cannot write the file's kind.
bool MakeFile(const FileSpec& sample, const QString& path) {
    const std::filesystem::path file = path.toStdString();
    switch (sample.kind) {
    case Kind::webp:
        MakeWebPFile(sample, path);
        return true;
    case Kind::apng:
        return benchanim::WriteMovingShapesApng(file, sample.width, sample.height, sample.frames,
                                                sample.delayCs, sample.smallRegions);
    case Kind::avif:
        return benchanim::WriteMovingShapesAvif(file, sample.width, sample.height, sample.frames,
                                                sample.delayCs, sample.smallRegions);
    // GIF leaves the switch and is written below it.
    case Kind::gif:
        break;
    }
    benchgif::WriteMovingShapes(file, sample.width, sample.height, sample.frames, sample.delayCs,
                                sample.smallRegions);
    return true;
}

// User plus system time of the whole process, summed over its threads, so a player decoding on
// several cores can use more processor time than clock time.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory of this process, in MiB.
double PeakMiB() {
    // The kernel reports the high-water mark in kB: a line "VmHWM: 204800 kB" gives 204800 / 1024
    // = 200 MiB. Where the file or the line is absent the result is 0.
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
    // Must be started before the first Mark, which reads it.
    QElapsedTimer clock;
    // The three vectors grow together in Mark, one entry per loop start seen. With loops = 3 and
    // starts seen at 0, 1, 2, 3 and 5, Done turns true at 5, as 5 >= 2 + 3: loops that were
    // skipped count towards the total.
    std::vector<int> index;
    std::vector<double> startMs;
    std::vector<double> cpuS;
    void Mark(int loop) {
        index.push_back(loop);
        startMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpuS.push_back(CpuSeconds());
    }
    // -1 before anything is marked, so that loop 0 would still count as new.
    int Last() const { return index.empty() ? -1 : index.back(); }
    /// Done once `loops` whole loops were seen after the second new loop start: the first new
    /// start may come late (a player catching up on the first loop), so timing begins after it.
    bool Done(int loops) const { return index.size() >= 3 && index.back() >= index[2] + loops; }
};

// Plays one case and prints one line in one of three forms: "refused" with a reason, "still" with
// five figures, or eight figures. How playback ended travels as the exit code of the event loop: 0
// when enough loops were seen, 2 at the deadline, 3 when QMovie finished by itself. The process
// itself returns 0 in each of these cases, so the parent has to read the line.
int RunChild(const QString& player, const QString& path, int speed, int loops, int scalePercent,
             double idealLoopMs) {
    QWidget window;
    Loops measured;
    double loadMs = 0;
    int framesShown = 0; // by QMovie
    // Owned here because a QLabel does not take ownership of the movie it shows.
    std::unique_ptr<QMovie> movie;
    QElapsedTimer load;
    load.start();
    // The prefix also matches zoetrel-reverse, which differs only in the direction set at the end
    // of this branch.
    if (player.startsWith("zoetrel")) {
        auto* image = new TImage(&window);
        image->SetProportional(true);
        image->SetCenter(true);
        // On during the load so that the control's width and height can be read as the natural
        // size below. It goes off again before the scaled bounds are set: 1920 at 50 percent
        // becomes 1920 * 50 / 100 = 960.
        image->SetAutoSize(true);
        image->Picture()->LoadFromFile(path);
        // The same class is used whatever the kind of file, as it supplies the loop counter and
        // the changed signal that the timing rests on.
        auto* gif = qobject_cast<TGIFImage*>(image->Picture()->Graphic());
        // Stops when the load call returns, before the window is shown; in the QMovie branch it
        // stops when start() returns.
        loadMs = double(load.nsecsElapsed()) / 1e6;
        image->SetAutoSize(false);
        image->SetBounds(0, 0, image->Width() * scalePercent / 100,
                         image->Height() * scalePercent / 100);
        window.resize(image->size());
        window.show();
        // The signal comes for frames within a loop too, so a mark is made only when the loop
        // number has risen. A jump from loop 4 to loop 6 makes one mark, with index 6, and the gap
        // is counted as a skipped loop later.
        QObject::connect(gif, &TGIFImage::changed, &window, [&measured, gif, loops] {
            if (gif->CurrentLoop() > measured.Last()) {
                measured.Mark(gif->CurrentLoop());
                if (measured.Done(loops))
                    QApplication::quit();
            }
        });
        // Clock and loop 0 come before playback is switched on, so the first interval includes
        // whatever the player does to get going, and frames of loop 0 make no second mark.
        measured.clock.start();
        measured.Mark(0);
        gif->SetAnimationSpeed(speed);
        gif->SetAnimate(true);
        // Backwards once the first play has read the file.
        if (player == "zoetrel-reverse")
            gif->SetDirection(zoetrel::PlayDirection::reverse);
    } else {
        // QMovie plays what Qt's image plugins read: a kind without a plugin it cannot open at
        // all, and a kind read as one picture it shows still and calls finished.
        if (QImageReader reader(path); !reader.canRead()) {
            reader.read(); // for the reason
            // The parent cuts the reason out after the eight characters of "refused ", so the word
            // and its space must stay as they are.
            std::printf("refused %s\n", qPrintable(reader.errorString()));
            return 0;
        }
        movie = std::make_unique<QMovie>(path);
        // CacheAll keeps the decoded frames for later loops, while CacheNone decodes them again in
        // each loop; the two show memory traded against processor time.
        movie->setCacheMode(player == "qmovie-cacheall" ? QMovie::CacheAll : QMovie::CacheNone);
        movie->setSpeed(speed);
        auto* label = new QLabel(&window);
        label->setMovie(movie.get());
        if (scalePercent != 100)
            movie->setScaledSize(movie->frameRect().size() * scalePercent / 100);
        // The first frame 0 is the start, already marked; each later one begins a loop.
        QObject::connect(movie.get(), &QMovie::finished, &window, [] { QApplication::exit(3); });
        // The flag lives in the mutable lambda from one call to the next. Without it a repeated
        // signal for frame 0, before any other frame was shown, would count as a loop.
        QObject::connect(movie.get(), &QMovie::frameChanged, &window,
                         [&measured, &framesShown, loops, seenLater = false](int n) mutable {
                             ++framesShown;
                             if (n > 0)
                                 seenLater = true;
                             if (n == 0 && seenLater) {
                                 // Loops are counted here one by one from the frame numbers, so
                                 // the skip column stays 0 for QMovie.
                                 measured.Mark(measured.Last() + 1);
                                 if (measured.Done(loops))
                                     QApplication::quit();
                             }
                         });
        // Started before the movie, so that a signal sent from within start() finds loop 0 marked
        // and the clock running.
        measured.clock.start();
        measured.Mark(0);
        movie->start();
        // This includes the QImageReader probe above, as the load timer has run since before the
        // branch.
        loadMs = double(load.nsecsElapsed()) / 1e6;
        label->adjustSize();
        window.resize(label->size());
        window.show();
    }
    // A player that falls far behind still ends.
    QTimer::singleShot(int(idealLoopMs * loops * 8 + 20000), &window,
                       [] { QApplication::exit(2); });
    // Returns once one of the handlers or the deadline above quits. For hd at speed 100 with 3
    // loops the deadline is 4800 * 3 * 8 + 20000 = 135200 ms.
    const int exitCode = QApplication::exec();
    const std::size_t n = measured.startMs.size();
    // The movie ended without a single new loop, as a file read as one picture does. Exit code 3
    // is set in the QMovie branch alone, so movie is not null here.
    if (exitCode == 3 && n < 2) {
        std::printf("still %d %d %.0f %.1f %.1f\n", framesShown, movie->frameCount(),
                    double(measured.clock.nsecsElapsed()) / 1e6, loadMs, PeakMiB());
        return 0;
    }
    // No new loop was seen, so there is no interval to measure. The line still has eight fields,
    // with nan for the missing figures, so that the parent can print it as an ordinary row.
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
    // From the start of playback to the first new loop seen: 5040 ms against an ideal of 4800
    // gives 1.05.
    const double first = (at[1] - at[0]) / idealLoopMs;
    int skipped = 0;
    // Starts seen at loops 0, 1, 2 and 5 give 0 + 0 + 2 = 2 skipped.
    for (std::size_t i = 1; i < n; ++i)
        skipped += loop[i] - loop[i - 1] - 1;
    double later = std::nan("");
    double worst = std::nan("");
    // Taken from the first interval for now; it stays only when there are too few marks for the
    // later loops to be measured.
    double cpuPerLoop = (measured.cpuS[1] - measured.cpuS[0]) * 1000 / double(loop[1] - loop[0]);
    // Timing begins at the third mark, so a fourth is needed for the first interval. With marks at
    // loops 0, 1, 2, 3 and 5, the mean is the time from loop 2 to loop 5 divided by 3 loops,
    // though only two intervals were seen.
    if (n > 3) {
        const double loopsSeen = double(loop[n - 1] - loop[2]);
        later = (at[n - 1] - at[2]) / loopsSeen / idealLoopMs;
        worst = 0;
        // Each interval is divided by the loops it spans, so a skipped loop does not make its
        // interval look twice as slow.
        for (std::size_t i = 3; i < n; ++i)
            worst =
                std::max(worst, (at[i] - at[i - 1]) / double(loop[i] - loop[i - 1]) / idealLoopMs);
        cpuPerLoop = (measured.cpuS[n - 1] - measured.cpuS[2]) * 1000 / loopsSeen;
    }
    // The order is fixed by the parent, which prints fields 0 to 5 and 7 as columns and uses field
    // 6, the exit code, for the note after the row.
    std::printf("%.4f %.4f %.4f %.1f %.1f %.1f %d %d\n", first, later, worst, cpuPerLoop, loadMs,
                PeakMiB(), exitCode, skipped);
    return 0;
}

// The time gifinfo --time takes to decode and composite the whole file on every core, in ms; a
// first loop can be no faster than that, nor than the file's own time. 0 when it cannot tell.
double DecodeMs(const QString& path) {
    // The wait ends after ten minutes. A tool that cannot be started also makes it return false,
    // and the result is then 0, like output without a time line.
    QProcess gifinfo;
    gifinfo.start(QStringLiteral(ZOETREL_GIFINFO), {"--time", path});
    if (!gifinfo.waitForFinished(600'000))
        return 0;
    // From a line such as "time: 800 ms" the six leading characters are dropped and the first word
    // is read as 800.
    for (const QString& line : QString::fromUtf8(gifinfo.readAllStandardOutput()).split('\n'))
        if (line.startsWith("time: "))
            return line.mid(6).split(' ').value(0).toDouble();
    return 0;
}

// A delay of 0 or 1 hundredths counts as 100 ms, so clamp at speed 100 takes 40 * 100 = 4000 ms.
// Speed is a percentage and has to be above zero: hd at 1000 takes 4800 * 100 / 1000 = 480 ms.
double IdealLoopMs(const FileSpec& sample, int speed) {
    const double delayMs = sample.delayCs <= 1 ? 100.0 : sample.delayCs * 10.0;
    return sample.frames * delayMs * 100.0 / speed;
}

// Prints one table per file with a row for each speed and player. The children run one at a time,
// so they do not compete with each other for the processor.
int RunParent(const QStringList& players, const QStringList& files, const QList<int>& speeds,
              int loops, int scalePercent, const QString& keep) {
    // Deleted with its contents when this function returns; files outlive the run only in the
    // folder given with --keep.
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
        // The loop goes over the known files, so the order of --files has no effect and a name not
        // in kFiles is passed over silently.
        if (!files.contains(sample.name))
            continue;
        const QString path = dir.filePath(FileName(sample));
        // A file that exists is used as it is, without a look at its contents. After changing a
        // row of kFiles or a writer, delete the kept copies, or the old frames are timed.
        if (!QFile::exists(path) && !MakeFile(sample, path)) {
            std::printf("\n%s: %s: this build cannot write it\n", sample.name, sample.what);
            // The writer may have left a partial file, which a later run with the same folder
            // would take for a finished one.
            QFile::remove(path);
            continue;
        }
        std::printf("\n%s: %s, %.1f MiB file\n", sample.name, sample.what,
                    double(QFile(path).size()) / (1 << 20));
        // Measured once per file, since decoding does not depend on the playback speed.
        const double decodeMs = DecodeMs(path);
        if (decodeMs > 0)
            std::printf("gifinfo --time (every core): %.0f ms. bound: the first loop may take the "
                        "larger of the ideal and that, plus 5 %%, as a ratio to the ideal.\n",
                        decodeMs);
        else
            std::printf("gifinfo --time gives no time for this file. bound: the ideal plus 5 "
                        "%%.\n");
        std::printf("%-16s %6s %8s %8s %8s %9s %9s %8s %5s\n", "player", "speed", "first", "later",
                    "worst", "cpu ms", "load ms", "peak MiB", "skip");
        for (int speed : speeds) {
            const double ideal = IdealLoopMs(sample, speed);
            // For hd at speed 1000 with an ideal of 480 ms and a decode time of 800 ms, the bound
            // is 800 * 1.05 / 480 = 1.75. Where decoding is faster than the ideal it is 1.05.
            std::printf("%-16s %6d %8.4f\n", "(bound)", speed,
                        std::max(ideal, decodeMs) * 1.05 / ideal);
            for (const QString& player : players) {
                QProcess child;
                // The ideal loop time is handed over so that the child needs no knowledge of
                // kFiles, only a path.
                child.start(QCoreApplication::applicationFilePath(),
                            {"--child", player, "--file", path, "--speed", QString::number(speed),
                             "--loops", QString::number(loops), "--scale",
                             QString::number(scalePercent), "--ideal",
                             QString::number(IdealLoopMs(sample, speed))});
                // No limit is needed for slow playback, as the child sets its own deadline once it
                // is playing.
                child.waitForFinished(-1);
                const QString line = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
                const QStringList v = line.split(' ', Qt::SkipEmptyParts);
                // Tested before the number of fields, because the reason is free text and may have
                // any number of words.
                if (v.value(0) == "refused") {
                    std::printf("%-16s %6d cannot open it: %s\n", qPrintable(player), speed,
                                qPrintable(line.mid(8)));
                    continue;
                }
                if (v.value(0) == "still" && v.size() >= 6) {
                    std::printf("%-16s %6d plays no animation: shows %s frame as a still picture "
                                "(frameCount %s) and finishes after %s ms; load %s ms, peak %s "
                                "MiB\n",
                                qPrintable(player), speed, qPrintable(v[1]), qPrintable(v[2]),
                                qPrintable(v[3]), qPrintable(v[4]), qPrintable(v[5]));
                    continue;
                }
                // Neither special word nor eight fields: the child ended before it could print its
                // result, so its error output is shown instead.
                if (v.size() < 8) {
                    std::printf("%-16s %6d failed: %s\n", qPrintable(player), speed,
                                child.readAllStandardError().constData());
                    continue;
                }
                std::printf("%-16s %6d %8s %8s %8s %9s %9s %8s %5s%s\n", qPrintable(player), speed,
                            qPrintable(v[0]), qPrintable(v[1]), qPrintable(v[2]), qPrintable(v[3]),
                            qPrintable(v[4]), qPrintable(v[5]), qPrintable(v[7]),
                            v[6] == "0" ? "" : "  (timed out)");
                // Shows each row as soon as it is ready, even when the output goes to a pipe or a
                // file, where it would otherwise be buffered.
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
        if (!files.contains(sample.name) || sample.kind != Kind::gif) // opened as a GIF
            continue;
        const QString path = dir.filePath(FileName(sample));
        if (!QFile::exists(path))
            MakeFile(sample, path);
        // A new object for each file, so the first step does not profit from frames read for the
        // file before.
        TGIFImage image;
        image.LoadFromFile(path);
        QElapsedTimer timer;
        timer.start();
        image.Step(-1);
        const double first = double(timer.nsecsElapsed()) / 1e6;
        // Filled as median and worst of the first pass, then median and worst of the second.
        double figures[4] = {};
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<double> ms;
            // As many steps as there are frames make one full turn, so both passes start from the
            // same frame.
            for (int k = 0; k < image.FrameCount(); ++k) {
                timer.restart();
                image.Step(-1);
                ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            std::sort(ms.begin(), ms.end());
            // The times are sorted, so this is the middle one, or the upper of the two middle ones
            // for an even number: index 60 of 120.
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
    // Has to happen before QApplication is constructed, which picks the platform plugin. A value
    // set by the caller is kept, and the children inherit it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Times GIF, WebP, animated PNG and AVIF playback against QMovie, headless.");
    parser.addHelpOption();
    const QCommandLineOption loops("loops", "Loops timed per case (default 3).", "n", "3");
    const QCommandLineOption scale("scale", "Size drawn, percent of natural (default 100).", "p",
                                   "100");
    const QCommandLineOption players(
        "players", "Comma list of zoetrel, zoetrel-reverse, qmovie, qmovie-cacheall.", "list",
        "zoetrel,qmovie,qmovie-cacheall");
    // hd300 is left out of the default list and runs only when named.
    const QCommandLineOption files(
        "files",
        "Comma list of hd, small, clamp, hd300, hd-webp, small-webp, hd-apng, small-apng, "
        "hd-avif, small-avif.",
        "list", "hd,small,clamp,hd-webp,small-webp,hd-apng,small-apng,hd-avif,small-avif");
    const QCommandLineOption speeds("speeds", "Comma list of speeds (default 100,1000).", "list",
                                    "100,1000");
    const QCommandLineOption keep("keep", "Folder that keeps the files made (and reuses them).",
                                  "folder");
    const QCommandLineOption steps("steps", "Time stepping back through the GIF files instead.");
    const QCommandLineOption child("child", "Internal: play one case.", "player");
    const QCommandLineOption file("file", "Internal.", "path");
    const QCommandLineOption speed("speed", "Internal.", "percent");
    const QCommandLineOption ideal("ideal", "Internal.", "ms");
    parser.addOptions(
        {keep, loops, scale, players, files, speeds, steps, child, file, speed, ideal});
    // Ends the process itself for --help or an unknown option, so the code below sees only options
    // that parsed.
    parser.process(app);
    if (parser.isSet(steps))
        return RunSteps(parser.value(files).split(','), parser.value(keep));
    if (parser.isSet(child))
        return RunChild(parser.value(child), parser.value(file), parser.value(speed).toInt(),
                        parser.value(loops).toInt(), parser.value(scale).toInt(),
                        parser.value(ideal).toDouble());
    // Checked here because a child treats any name without the zoetrel prefix as a QMovie player,
    // and a misspelt name would give plausible figures for the wrong one.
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
