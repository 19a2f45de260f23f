// SlowSource: a frame source for the player's tests whose frames cost the test's own time and
// come from a decoder the test controls. No toolkit.
#pragma once

#include "platform/playback/frame_source.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace testplayback {

// A source whose frames take the test's time to compose and come from a decoder the test
// controls: frames of `delaysMs` on an n × 1 canvas; frame k paints pixel k and keeps the rest.
// Only the first `ready` frames have been decoded; a frame is drawn in `bands`, each costing
// `costUs` of the clock, and paints its pixel with its last band.
class SlowSource final : public zoetrel::FrameSource {
public:
    SlowSource(const std::vector<std::uint32_t>& delaysMs, std::int64_t* now)
        : now_(now), canvas_(delaysMs.size(), 0u) {
        for (std::uint32_t delay : delaysMs)
            timeline_.Add(delay);
        ready = int(delaysMs.size());
    }

    std::atomic<int> ready{0};
    std::int64_t costUs = 0;
    int bands = 1;

    /// The decoder's side, on any thread: `frames` are decoded now.
    void MakeReady(int frames) {
        ready = frames;
        if (ready_)
            ready_();
    }

    zoetrel::CanvasView Canvas() const override {
        return {canvas_.data(), int(canvas_.size()), 1, canvas_.size() * 4};
    }
    const zoetrel::Timeline& Timeline() const override { return timeline_; }
    bool AllRead() const override { return true; }
    zoetrel::LoopRule LoopRule() const override { return {0}; }
    bool ComposeTo(std::int64_t play, int frame) override {
        const bool moved = play != play_ || frame != frame_;
        const int wasReady = ready.exchange(int(timeline_.Size()));
        ComposeToward(play, frame, {});
        ready = wasReady;
        return moved;
    }
    Progress ComposeToward(std::int64_t play, int frame,
                           const std::function<bool()>& timeUp) override {
        if (play != play_ || frame < frame_) {
            if (ready == 0)
                return Progress::waiting;
            std::fill(canvas_.begin(), canvas_.end(), 0u);
            play_ = play;
            frame_ = -1;
            band_ = 0;
        }
        while (frame_ < std::min(frame, int(timeline_.Size()) - 1)) {
            if (band_ == 0 && frame_ + 1 >= ready)
                return Progress::waiting;
            *now_ += costUs;
            if (++band_ < bands) {
                if (timeUp && timeUp())
                    return Progress::timeUp;
                continue;
            }
            EndFrame();
            if (frame_ < frame && timeUp && timeUp())
                return Progress::timeUp;
        }
        return Progress::reached;
    }
    void FinishFrame() override {
        if (band_ > 0)
            EndFrame();
    }
    bool FrameHalfDrawn() const override { return band_ > 0; }
    void SetFrameReadyCallback(std::function<void()> ready) override { ready_ = std::move(ready); }
    int ComposedFrame() const override { return frame_; }
    std::int64_t ComposedPlay() const override { return play_; }
    zoetrel::Rect TakeChangedRect() override {
        return std::exchange(changed_, false) ? Canvas().Bounds() : zoetrel::Rect();
    }
    std::int64_t TakeReadingUs() override { return 0; }
    bool FramesCached() const override { return true; }

private:
    void EndFrame() {
        band_ = 0;
        ++frame_;
        canvas_[std::size_t(frame_)] = 0xff000000u;
        changed_ = true;
    }

    std::int64_t* now_;
    std::vector<std::uint32_t> canvas_;
    zoetrel::Timeline timeline_;
    std::int64_t play_ = 0;
    int frame_ = -1;
    int band_ = 0; ///< bands of frame_ + 1 drawn
    bool changed_ = false;
    std::function<void()> ready_;
};

} // namespace testplayback
