// TGIFImage: a GIF picture that plays its frames on a timer of the UI thread.
#pragma once

#include "platform/picture.h"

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

    bool Animate() const;
    /// false stops playback and forgets its position; true starts from the first frame;
    /// assigning the current value does nothing.
    void SetAnimate(bool value);
    int AnimationSpeed() const;
    /// Percent, clamped to 0..1000; 100 plays the file's own timing.
    void SetAnimationSpeed(int value);

    /// Index of the frame shown now.
    int CurrentFrame() const;
    int FrameCount() const;

    /// Test seam: a replacement for the monotonic clock, in microseconds.
    void SetClockForTesting(std::function<std::int64_t()> now_us);
    /// Test seam: runs the timer's work now, as if its time had come.
    void TickForTesting();

private:
    struct Player;
    std::unique_ptr<Player> player_;
};
