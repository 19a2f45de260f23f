// A picture file's frames read once in order, apart from its playback: each frame's facts and
// its whole canvas, for the frames window and the exports. Any thread.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zoetrel {

/// One frame as its file describes it and as it plays.
struct FrameFacts {
    int index = 0;     ///< from 0
    bool webp = false; ///< WebP's facts (blend, alpha, encoding): a WebP, an APNG or an AVIF
    bool apng = false;
    bool avif = false;     ///< an AV1 frame, whose encoding the container does not tell
    int storedDelayMs = 0; ///< as stored (a GIF stores hundredths)
    int playedDelayMs = 0; ///< at 100 %, after the browsers' rule for 10 ms or less
    int disposalRaw = 0;   ///< GIF: 0 to 7 as stored; WebP: 1 keep, 2 background; APNG as stored
    QRect rect;            ///< the part on the canvas
    QSize storedSize;      ///< as stored: larger than rect's size where it was clipped
    int transparentIndex = -1;
    bool localPalette = false;
    int paletteSize = 0; ///< the palette the frame draws with, local or global
    bool interlaced = false;
    bool blend = false;        ///< WebP: blended over the canvas
    bool lossless = false;     ///< WebP: a lossless bitstream
    bool hasAlpha = false;     ///< WebP: an alpha channel
    bool incomplete = false;   ///< rows missing: the file is damaged or cut in this frame
    bool sameAsBefore = false; ///< the canvas equals the one of the frame before

    bool Clipped() const {
        return storedSize.width() > rect.width() || storedSize.height() > rect.height();
    }
    /// "keep", "background", "previous", "none" (GIF 0), as the frame asks.
    QString DisposalText() const;
};

/// The file as a whole, once it has been read (or as far as it was).
struct FileFacts {
    bool opened = false; ///< false: `problem` says why nothing can be shown
    bool webp = false;
    QSize canvas;
    int frames = 0;
    int plays = 1;      ///< 0: forever
    qint64 totalMs = 0; ///< one play at 100 %
    qint64 fileSize = 0;
    QString problem; ///< damage (or why it cannot be read), as a sentence; empty: none
};

/// Told each frame in order with its canvas: a straight-alpha ARGB32 image over the composited
/// pixels (null when pixels were not asked for), valid during the call. False stops the walk.
using FrameVisitor = std::function<bool(const FrameFacts& frame, const QImage& canvas)>;

/// Reads `path` (a GIF, a WebP or an animated PNG) on the calling thread under the picture limits.
/// Frames are always composited: whether one equals the one before is known only so.
FileFacts WalkFrames(const QString& path, const FrameVisitor& visit);

/// The frames of `path` found without decoding them (0 when it cannot be read): quick.
int CountFrames(const QString& path);

/// Lists the frames of `path` as they are found, none decoded: fast even for a huge file, so
/// every fact that needs pixels (sameAsBefore, incomplete) is false and the result's `problem`
/// says only why the file cannot be read. `found` returning false stops.
FileFacts ListFrames(const QString& path, const std::function<bool(const FrameFacts&)>& found);

/// Sizes the frames window may keep, counted against the process's frame budget: true when
/// `bytes` were taken. Every byte taken is given back with ReleaseFrameBytes().
bool ReserveFrameBytes(std::size_t bytes);
void ReleaseFrameBytes(std::size_t bytes);

/// "NAME-frame-001.png" for frame `index` (from 0) of the file `source`; more digits past 999.
QString FramePngName(const QString& source, int index);

/// Told how many of `total` frames are done; false cancels.
using WorkProgress = std::function<bool(int done, int total)>;

struct ExportOutcome {
    int written = 0; ///< whole files written
    bool cancelled = false;
    QString error; ///< why it stopped, as a sentence; empty when it did not fail
};

/// Writes frames first..last (from 0) of `source` as PNGs at the canvas's size into `folder`,
/// named by FramePngName(), each whole or not at all.
ExportOutcome ExportFramePngs(const QString& source, int first, int last, const QString& folder,
                              const WorkProgress& progress);

enum class AnimationFormat { webp, gif };

/// Writes frames first..last (from 0) of `source` as a new animation at `target`, with their
/// played delays and the file's loop rule; nothing is written when it fails or is cancelled.
/// written is 1 when the file was written.
ExportOutcome ExportAnimation(const QString& source, int first, int last, AnimationFormat format,
                              const QString& target, const WorkProgress& progress);

} // namespace zoetrel
