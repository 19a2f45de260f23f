// TGIFImage: a GIF picture that plays its frames on a timer of the UI thread.
#pragma once

#include "platform/frame_source.h"
#include "platform/picture.h"
#include "platform/playback_clock.h"

#include <QImage>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

/// Plays an animation's frames by the deadline clock: a thin joint between a frame source (the
/// file, its reading and compositing) and the toolkit (a timer, painting, change reports).
class TGIFImage : public TGraphic {
    Q_OBJECT
public:
    explicit TGIFImage(QObject* parent = nullptr);
    ~TGIFImage() override;

    int Width() const override;
    int Height() const override;
    void LoadFromFile(const QString& path) override;
    void Draw(QPainter& painter, const QRectF& target) override;
    /// Drawn at a new size: playback starts again from the first frame.
    void DrawSizeChanged() override;

    bool Animate() const;
    /// false stops playback and forgets its position; true starts from the first frame;
    /// assigning the current value does nothing.
    void SetAnimate(bool value);
    int AnimationSpeed() const;
    /// Percent, clamped to 0..1000; 100 plays the file's own timing.
    void SetAnimationSpeed(int value);

    /// Holds the frame shown, exactly (true), or plays on from it (false): that frame then gets
    /// its whole delay again, so nothing is skipped or rushed after a pause. Starting playback
    /// again (Animate, a new draw size) ends a pause.
    bool Paused() const;
    void SetPaused(bool value);
    /// Pauses, then shows the next frame (`delta` 1) or the previous one (-1), wrapping at both
    /// ends; the canvas is exactly what playing shows for that frame.
    void Step(int delta);
    /// When the frame shown starts within its play, in microseconds at the current speed.
    std::int64_t CurrentFrameTimeUs() const;
    /// True once reading ended on damage: FrameCount() frames decoded and no more.
    bool Damaged() const;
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
    void SetClockForTesting(std::function<std::int64_t()> now_us);
    /// Test seam: runs the timer's work now, as if its time had come.
    void TickForTesting();
    /// Test seam: when the timer would run next, on the test clock; -1 when it would not run.
    std::int64_t NextTickForTesting() const;
    /// Test seam: on the test clock a tick waits for frames still being decoded, so that what it
    /// shows does not depend on the decoding threads; false lets it go on without them, as on
    /// the real clock.
    void SetWaitForFramesForTesting(bool wait);

protected:
    /// Opens the file's frames; `clock` times first reads. An animation kind other than GIF
    /// derives from this class and overrides it, and so plays by the same clock and controls.
    virtual std::unique_ptr<zoetrel::FrameSource> OpenSource(const QString& path,
                                                             std::function<std::int64_t()> clock);

private:
    void Start();
    void Tick();
    /// Composes toward a frame within the tick's slice of time (see FrameSource::ComposeToward).
    zoetrel::FrameSource::Progress ComposeToward(std::int64_t play, int frame,
                                                 std::int64_t sliceEnd);
    /// A player behind its clock finishes the play it is in before the next one starts, so
    /// that no frame of it is left out for good however slow composing is.
    void HoldWithinComposedPlay(std::int64_t now);
    void OnFrameReady();
    /// Reports the canvas area changed since the last report, if any.
    void ReportChange();

    std::unique_ptr<zoetrel::FrameSource> source_; ///< null until a file is loaded
    QString fileName_;
    zoetrel::PlaybackClock clock_;
    bool animate_ = false;
    QTimer* timer_;
    std::function<std::int64_t()> now_;
    bool testClock_ = false;
    std::int64_t plannedTick_ = -1; ///< when the timer is due to run Tick() next, or -1
    bool waitForFrames_ = false;    ///< test clock: ticks wait for frames being decoded
    bool behind_ = false;           ///< the last tick fell short of the frame due in its play
    bool waitingForFrame_ = false;  ///< ...because a frame was still being decoded
    bool unpainted_ = false;        ///< the canvas changed since the last paint
};
