// TGIFImage: a GIF picture that plays its frames on a timer of the UI thread.
#pragma once

#include "platform/graphics/graphic.h"

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace zoetrel {
class FrameSource;
class Player;

/// How the frames of a play follow each other: first to last, last to first, or there and back
/// (the end frames shown once).
enum class PlayDirection { forward, reverse, pingPong };
/// How many times a picture plays: as its file says, forever, or once.
enum class PlayLoops { asFile, endless, once };
/// Which delays frames play for: as browsers play them, or as the file stores them.
enum class PlayDelays { browsers, stored };
} // namespace zoetrel

/// Plays an animation's frames by the deadline clock: a thin joint between the player (the
/// file's frames, their timing, pause and step) and the toolkit (a timer, painting, change
/// reports).
class TGIFImage : public TGraphic {
    Q_OBJECT
public:
    explicit TGIFImage(QObject* parent = nullptr);
    ~TGIFImage() override;

    int Width() const override;
    int Height() const override;
    void LoadFromFile(const QString& path) override;
    void Draw(QPainter& painter, const QRectF& target) override;
    /// Drawn at a new size: playback starts again from the first frame, unless paused.
    void DrawSizeChanged() override;

    bool Animate() const;
    /// false stops playback and forgets its position; true starts from the first frame;
    /// assigning the current value does nothing.
    void SetAnimate(bool value);
    int AnimationSpeed() const;
    /// Percent, clamped to 0..1000; 100 plays the file's own timing.
    void SetAnimationSpeed(int value);

    /// Holds the frame shown, exactly (true), or plays on from it (false): that frame then gets
    /// its whole delay again, so nothing is skipped or rushed after a pause. A new speed or
    /// draw size keeps a paused frame paused.
    bool Paused() const;
    void SetPaused(bool value);
    /// Pauses, then shows the next frame (`delta` 1) or the previous one (-1), wrapping at both
    /// ends; the canvas is exactly what playing shows for that frame.
    void Step(int delta);
    /// As the file says (the default), loop forever or play once, from where playback is.
    void SetLoops(zoetrel::PlayLoops loops);
    zoetrel::PlayLoops Loops() const;
    /// Forward (the default), reverse or ping-pong, from the frame shown, once the whole file is
    /// known; each frame exactly as forward play shows it.
    void SetDirection(zoetrel::PlayDirection direction);
    zoetrel::PlayDirection Direction() const;
    /// As browsers play them (the default: a stored 0 or 10 ms as 100 ms), or as stored (a 0 ms
    /// frame for one screen refresh), from the frame shown, once the whole file is known.
    void SetDelays(zoetrel::PlayDelays delays);
    zoetrel::PlayDelays Delays() const;
    /// When the frame shown starts within its play, in microseconds at the current speed.
    std::int64_t CurrentFrameTimeUs() const;
    /// True once reading ended on damage: FrameCount() frames decoded and no more.
    bool Damaged() const;
    /// True once the file changed while frames were still to be read from it: the picture
    /// stands on what it shows, and playStateChanged() said so.
    bool FileLost() const;
    /// The file loaded.
    QString FileName() const;

    /// Index of the frame shown now.
    int CurrentFrame() const;
    /// Plays completed before the one shown now (0 during the first).
    int CurrentLoop() const;
    /// Frames known so far: the file is read as playback reaches its frames, so this grows
    /// until the whole file has been read once (see AllFramesRead()).
    int FrameCount() const;
    bool AllFramesRead() const;
    /// True while every frame read so far is kept in memory (see SetFrameCacheBudget()).
    bool FramesCached() const;
    /// The frame shown now at natural size, sharing the player's memory: valid until the next
    /// frame or load.
    QImage CurrentImage() const;
    /// Hands a copy of the frame shown, whole and at natural size, to `done` on this thread
    /// once it is made: the frame a command asked for, one half drawn finished first. The copy
    /// is made on another thread while playback holds the canvas still, so a giant frame never
    /// stalls the window. Asked again meanwhile, the same copy serves both. Loading another
    /// file, or the picture's end, drops a copy on its way without calling `done`.
    void CopyCurrentImage(std::function<void(const QImage& frame)> done);

    /// Bytes of decoded frames all GIFs of the process may keep in memory together (default
    /// 512 MiB, one byte a pixel of each frame's rectangle). A GIF whose frames do not fit
    /// decodes them again on each loop.
    static void SetFrameCacheBudget(std::size_t bytes);
    static std::size_t FrameCacheBudget();

signals:
    /// Paused, resumed, stepped or started again.
    void playStateChanged();

public:
    /// Test seam: a replacement for the monotonic clock, in microseconds.
    void SetClockForTesting(std::function<std::int64_t()> nowUs);
    /// Test seam: runs the timer's work now, as if its time had come.
    void TickForTesting();
    /// Test seam: when the timer would run next, on the test clock; -1 when it would not run.
    std::int64_t NextTickForTesting() const;
    /// Test seam: on the test clock a tick waits for frames still being decoded, so that what it
    /// shows does not depend on the decoding threads; false lets it go on without them, as on
    /// the real clock.
    void SetWaitForFramesForTesting(bool wait);

protected:
    /// Opens the file's frames; `clock` times first reads. Raises EInvalidGraphic naming the
    /// file and the reason when it cannot be shown. An animation kind other than GIF derives
    /// from this class and overrides it, and so plays by the same clock and controls.
    virtual std::unique_ptr<zoetrel::FrameSource> OpenSource(const QString& path,
                                                             std::function<std::int64_t()> clock);

private:
    struct ImageCopy;

    QImage ImageOf(bool whole) const;
    /// Ends a copy on its way, if any, without handing it out.
    void DropCopy();
    void CopyMade();

    std::unique_ptr<zoetrel::Player> player_;
    std::unique_ptr<ImageCopy> copy_;
    QString fileName_;
    QTimer* timer_;
    std::function<std::int64_t()> now_;
};
