// TGIFImage: a GIF picture that plays its frames on a timer of the UI thread.
#pragma once

#include "platform/picture.h"

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class TGIFImage : public TGraphic {
    Q_OBJECT
public:
    explicit TGIFImage(QObject* parent = nullptr);
    ~TGIFImage() override;

    int Width() const override;
    int Height() const override;
    void LoadFromFile(const QString& path) override;
    /// Draws the current frame; a target of a new size restarts playback from the first frame.
    void Draw(QPainter& painter, const QRectF& target) override;
    /// The union of the frame rectangles drawn or disposed of since the last call.
    QRect TakeChangedRect() override;

    bool Animate() const;
    /// false stops playback and forgets its position; true starts from the first frame;
    /// assigning the current value does nothing.
    void SetAnimate(bool value);
    int AnimationSpeed() const;
    /// Percent, clamped to 0..1000; 100 plays the file's own timing.
    void SetAnimationSpeed(int value);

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

    /// Test seam: a replacement for the monotonic clock, in microseconds.
    void SetClockForTesting(std::function<std::int64_t()> now_us);
    /// Test seam: runs the timer's work now, as if its time had come.
    void TickForTesting();
    /// Test seam: when the timer would run next, on the test clock; -1 when it would not run.
    std::int64_t NextTickForTesting() const;

private:
    struct Player;
    std::unique_ptr<Player> player_;
};
