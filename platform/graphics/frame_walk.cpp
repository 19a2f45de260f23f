// The frames of a picture file read once in order, through the pass gifinfo makes too.
#include "platform/graphics/frame_walk.h"

#include "gif/frame_reader.h"
#include "platform/core/file_error.h"
#include "platform/core/file_names.h"
#include "platform/export/animation_export.h"
#include "platform/frames/apng_inspect.h"
#include "platform/frames/avif_inspect.h"
#include "platform/frames/webp_inspect.h"
#include "platform/graphics/source_opening.h"
#include "platform/playback/frame_budget.h"
#include "platform/sys/file_bytes.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace zoetrel {

namespace {

/// `decoded`: the frame went through the decoder, so its rows tell whether it is whole.
FrameFacts FactsOf(const frames::FrameSummary& frame, std::uint32_t index, bool decoded) {
    const gif::FrameInfo& info = frame.info;
    FrameFacts facts;
    facts.index = int(index);
    facts.webp = frame.webp;
    facts.apng = frame.apng;
    facts.avif = frame.avif;
    facts.playedDelayMs = int(info.delay_ms);
    // Frames flagged webp carry milliseconds already; the rest convert hundredths of a second, so
    // a delay_cs of 7 becomes 70.
    facts.storedDelayMs = frame.webp ? int(frame.duration_ms) : int(info.delay_cs) * 10;
    facts.disposalRaw = info.disposal_raw;
    facts.rect = QRect(info.left, info.top, info.width, info.height);
    // Taking the larger value keeps the stored size from falling below the rectangle, so Clipped()
    // is true only when something was cut: a stored width of 120 against a width of 100 gives 120,
    // while a stored width of 0 gives 100. Frames flagged webp repeat the rectangle's size and so
    // never count as clipped.
    facts.storedSize = frame.webp ? facts.rect.size()
                                  : QSize(std::max(info.stored_width, info.width),
                                          std::max(info.stored_height, info.height));
    facts.transparentIndex = info.transparent_index;
    facts.localPalette = info.has_local_palette;
    facts.paletteSize = int(frame.palette_size);
    facts.interlaced = info.interlaced;
    facts.blend = frame.blend;
    facts.lossless = frame.lossless;
    facts.hasAlpha = frame.has_alpha;
    // A frame listed without decoding has no row count to judge by, so `decoded` keeps it from
    // being called incomplete. With a stored height of 50, 30 decoded rows mark the frame and 50
    // do not.
    facts.incomplete =
        decoded && !frame.webp && frame.rows_decoded < std::max(info.stored_height, info.height);
    return facts;
}

/// A file's bytes and what a walk over them found before its frames.
struct OpenedFile {
    // Surveys and walks read straight from these bytes, so the object has to outlive them.
    FileBytes bytes;
    QString problem;
    // With all three flags false, the file goes to the GIF functions.
    bool webp = false;
    bool png = false;
    bool avif = false;
};

// Reads the file within the picture limits and sets the format flags from its content, not from
// its name. On failure `problem` holds the text for the user and the flags stay false.
bool OpenFile(const QString& path, OpenedFile& file) {
    switch (file.bytes.Open(NativePath(path), PictureLimits().max_total_bytes)) {
    case FileBytes::Status::ok:
        file.webp = frames::is_webp(file.bytes.Bytes());
        file.png = frames::is_png(file.bytes.Bytes());
        file.avif = frames::is_avif(file.bytes.Bytes());
        return true;
    case FileBytes::Status::cannotRead:
        file.problem = QString::fromStdString(file.bytes.Reason());
        return false;
    case FileBytes::Status::tooLarge:
    case FileBytes::Status::noMemory:
        file.problem = QStringLiteral("the file is too large to be read");
        return false;
    }
    return false;
}

// Tests the flags in the same order as Walk(), so a count and a walk of one file use the same
// format. Without `found` the survey only gathers totals.
frames::Survey SurveyOf(const OpenedFile& file, const frames::FrameFound& found = {}) {
    if (file.webp)
        return frames::survey_webp(file.bytes.Bytes(), PictureLimits(), found);
    if (file.png)
        return frames::survey_apng(file.bytes.Bytes(), PictureLimits(), found);
    if (file.avif)
        return frames::survey_avif(file.bytes.Bytes(), PictureLimits(), found);
    return frames::survey(file.bytes.Bytes(), PictureLimits(), found);
}

/// The whole pass: every frame composited, told to `visit` with its facts and canvas.
FileFacts Walk(const OpenedFile& file, const FrameVisitor& visit) {
    FileFacts result;
    result.webp = file.webp || file.png || file.avif;
    result.fileSize = qint64(file.bytes.Bytes().size());
    // The canvas is only lent during each call, so a copy of the previous one is kept for
    // comparison. It costs four bytes a pixel: about 4 MB for a canvas of 1000 by 1000.
    std::vector<gif::Pixel> before;
    const frames::CanvasVisitor take = [&](std::uint32_t index, const frames::FrameSummary& frame,
                                           const gif::Compositor& canvas) {
        FrameFacts facts = FactsOf(frame, index, true);
        const std::size_t pixels = std::size_t{canvas.width()} * canvas.height();
        // The first frame has nothing before it, and the size check keeps memcmp within both
        // buffers.
        facts.sameAsBefore = index > 0 && before.size() == pixels &&
                             std::memcmp(before.data(), canvas.pixels(), pixels * 4) == 0;
        // This has to follow the comparison, or every frame would equal itself.
        before.assign(canvas.pixels(), canvas.pixels() + pixels);
        // Totals grow before the visitor is asked, so the frame at which it stops the walk is
        // counted too.
        result.totalMs += facts.playedDelayMs;
        ++result.frames;
        // The image wraps the canvas's pixels without copying them, with rows packed at four bytes
        // a pixel. A visitor that keeps it past the call needs a deep copy, since a plain QImage
        // copy would still point at the same memory.
        const QImage image(reinterpret_cast<const uchar*>(canvas.pixels()), int(canvas.width()),
                           int(canvas.height()), qsizetype(canvas.width()) * 4,
                           QImage::Format_ARGB32);
        return !visit || visit(facts, image);
    };
    const auto bytes = file.bytes.Bytes();
    const frames::Inspection inspection =
        file.webp   ? frames::inspect_webp(bytes, PictureLimits(), true, take)
        : file.png  ? frames::inspect_apng(bytes, PictureLimits(), true, take)
        : file.avif ? frames::inspect_avif(bytes, PictureLimits(), true, take)
                    : frames::inspect(bytes, PictureLimits(), true, take,
                                      gif::FrameReader::DefaultThreads());
    // `opened` and `problem` are set independently: a file damaged partway can have frames to show
    // and a problem to report.
    result.opened = frames::shows_something(inspection);
    result.canvas =
        QSize(int(inspection.screen.canvas_width), int(inspection.screen.canvas_height));
    result.plays = int(inspection.loop.plays);
    if (inspection.status != gif::Status::ok)
        result.problem = QString::fromStdString(inspection.message);
    return result;
}

QString WriteFailure(const QString& file, const QString& reason) {
    return QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(file), reason);
}

} // namespace

// The same raw number means different things by format: 2 is "previous" for an APNG but
// "background" for a WebP or a GIF. APNG is tested first because its frames may carry the webp
// flag as well.
QString FrameFacts::DisposalText() const {
    if (apng) {
        switch (disposalRaw) {
        case 1:
            return QStringLiteral("background");
        case 2:
            return QStringLiteral("previous");
        default:
            return QStringLiteral("keep");
        }
    }
    if (webp)
        return disposalRaw == 2 ? QStringLiteral("background") : QStringLiteral("keep");
    switch (disposalRaw) {
    case 0:
        return QStringLiteral("none");
    case 2:
        return QStringLiteral("background");
    case 3:
    case 4: // browsers read 4 as 3
        return QStringLiteral("previous");
    default:
        return QStringLiteral("keep");
    }
}

// When the file cannot be opened, `visit` is never called and the result holds only the problem,
// with `opened` false and no frames.
FileFacts WalkFrames(const QString& path, const FrameVisitor& visit) {
    OpenedFile file;
    if (!OpenFile(path, file)) {
        FileFacts failed;
        failed.problem = file.problem;
        return failed;
    }
    return Walk(file, visit);
}

int CountFrames(const QString& path) {
    OpenedFile file;
    return OpenFile(path, file) ? int(SurveyOf(file).frames) : 0;
}

FileFacts ListFrames(const QString& path, const std::function<bool(const FrameFacts&)>& found) {
    FileFacts result;
    OpenedFile file;
    if (!OpenFile(path, file)) {
        result.problem = file.problem;
        return result;
    }
    result.webp = file.webp || file.png || file.avif;
    result.fileSize = qint64(file.bytes.Bytes().size());
    // Summaries arrive in file order without an index, so they are numbered here as they come.
    std::uint32_t index = 0;
    const frames::Survey survey = SurveyOf(file, [&](const frames::FrameSummary& frame) {
        const FrameFacts facts = FactsOf(frame, index++, false);
        // As in Walk(), the delay is added before the callback can stop the listing, so the last
        // frame reported is part of the total.
        result.totalMs += facts.playedDelayMs;
        return !found || found(facts);
    });
    // A readable header is not enough: a file without a single frame counts as not opened and gets
    // the message below.
    result.opened = survey.opened && survey.frames > 0;
    result.frames = int(survey.frames);
    result.plays = int(survey.loop.plays);
    result.canvas = QSize(int(survey.screen.canvas_width), int(survey.screen.canvas_height));
    if (!result.opened)
        result.problem = QStringLiteral("the file holds no frame that can be read");
    return result;
}

bool ReserveFrameBytes(std::size_t bytes) {
    return FrameBudget::Reserve(bytes);
}

void ReleaseFrameBytes(std::size_t bytes) {
    FrameBudget::Release(bytes);
}

// Numbers in names start at 1 and are padded to three digits: index 0 of "a.b.gif" gives
// "a.b-frame-001.png", and index 1199 gives 1200. Only the last suffix of the source's name is
// dropped.
QString FramePngName(const QString& source, int index) {
    return QStringLiteral("%1-frame-%2.png")
        .arg(QFileInfo(source).completeBaseName())
        .arg(index + 1, 3, 10, QLatin1Char('0'));
}

ExportOutcome ExportFramePngs(const QString& source, int first, int last, const QString& folder,
                              const WorkProgress& progress) {
    ExportOutcome outcome;
    // Both ends are included: frames 2 to 5 make 4.
    const int total = last - first + 1;
    const FileFacts facts = WalkFrames(source, [&](const FrameFacts& frame, const QImage& canvas) {
        if (frame.index < first)
            return true;
        // Progress is asked before each frame is encoded, with the files finished so far.
        // Cancelling leaves those files in the folder.
        if (progress && !progress(outcome.written, total)) {
            outcome.cancelled = true;
            return false;
        }
        const QString file = QDir(folder).filePath(FramePngName(source, frame.index));
        // Encoded in memory, then put in place whole: a failure leaves no part of a file.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(canvas)) {
            outcome.error = WriteFailure(file, writer.errorString());
            return false;
        }
        // An empty reason means the file is in place; only then is it counted as written.
        if (const QString reason = ReplaceFileWith(file, bytes); !reason.isEmpty()) {
            outcome.error = WriteFailure(file, reason);
            return false;
        }
        ++outcome.written;
        // Returning false at the last wanted frame ends the walk, so the rest of the file is not
        // decoded.
        return frame.index < last;
    });
    // Neither a failed write nor a cancel explains the shortfall, so reading ended early. Asking
    // for frames 0 to 9 of an undamaged file with 6 writes 6 of 10 and reports that it has only 6;
    // damage found by the walk is reported instead.
    if (outcome.error.isEmpty() && !outcome.cancelled && outcome.written < total)
        outcome.error = facts.problem.isEmpty()
                            ? QStringLiteral("The file has only %1 frames").arg(facts.frames)
                            : facts.problem;
    // The calls in the walk stop at total - 1, so this one reports completion. Its answer is
    // ignored because nothing is left to cancel.
    if (progress && outcome.error.isEmpty() && !outcome.cancelled)
        progress(outcome.written, total);
    return outcome;
}

ExportOutcome ExportAnimation(const QString& source, int first, int last, AnimationFormat format,
                              const QString& target, const WorkProgress& progress) {
    ExportOutcome outcome;
    OpenedFile file;
    if (!OpenFile(source, file)) {
        outcome.error = file.problem;
        return outcome;
    }
    // A looping extension may follow the first frame: the rule is taken from the whole file.
    const frames::Survey survey = SurveyOf(file);
    const int total = last - first + 1;
    // Created at the first wanted frame, because the settings need the canvas size. It stays empty
    // if the walk never reaches `first`.
    std::optional<AnimationExporter> exporter;
    ExportError failure;
    int added = 0;
    Walk(file, [&](const FrameFacts& frame, const QImage& canvas) {
        if (frame.index < first)
            return true;
        if (!exporter) {
            ExportSettings settings;
            settings.format =
                format == AnimationFormat::gif ? ExportFormat::gif : ExportFormat::webp;
            settings.width = canvas.width();
            settings.height = canvas.height();
            settings.alpha = AlphaForm::straight; // the engine's and libwebp's canvases
            settings.plays = survey.loop.plays;
            settings.frameCount = std::size_t(total);
            // The callback refers to the caller's `progress`, which outlives the exporter local to
            // this function. Without one, the export is never cancelled.
            exporter.emplace(settings, [&progress](std::size_t done, std::size_t all) {
                return !progress || progress(int(done), int(all));
            });
        }
        // Points into the canvas lent for this call, with its row length in bytes given
        // separately.
        const ExportFrame exported{reinterpret_cast<const std::uint32_t*>(canvas.constBits()),
                                   std::size_t(canvas.bytesPerLine()),
                                   std::uint32_t(frame.playedDelayMs)};
        // Kept outside the lambda so that the reason is still known once the walk has stopped.
        failure = exporter->Add(exported);
        if (failure)
            return false;
        ++added;
        return frame.index < last;
    });
    // The target is written only when every wanted frame was added, so a source that ends early
    // produces no file.
    if (!failure && exporter && added == total)
        failure = exporter->Finish(NativePath(target));
    // A cancel arrives as an ExportError too, so it is told apart before the failures that need a
    // message.
    if (failure.kind == ExportErrorKind::cancelled) {
        outcome.cancelled = true;
    } else if (failure) {
        // The exporter counts the frames it was given; the user counts the file's.
        if (failure.frame != 0)
            failure.frame += std::size_t(first);
        // A frame number of 0 names no frame and stays as it is; others were shifted by `first`.
        // With `first` 10, the exporter's frame 3 is reported as 13, counted from 1 in the source
        // file.
        outcome.error = QStringLiteral("Cannot export \"%1\": %2")
                            .arg(QDir::toNativeSeparators(target),
                                 QString::fromStdString(ExportErrorSentence(failure)));
    } else if (added < total) {
        // No export step failed, but the walk ended before `last`; `added` is 0 when even `first`
        // was not reached.
        outcome.error = QStringLiteral("Cannot export \"%1\": only %2 of %3 frames could be read")
                            .arg(QDir::toNativeSeparators(target))
                            .arg(added)
                            .arg(total);
    } else {
        // Counts files, not frames: the whole animation is one.
        outcome.written = 1;
    }
    return outcome;
}

} // namespace zoetrel
