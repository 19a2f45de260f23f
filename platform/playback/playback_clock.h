// PlaybackClock: when each frame of an animation is due on the wall clock, and when to look next.
#pragma once

#include "platform/playback/animation.h"

#include <cstdint>
#include <limits>

namespace zoetrel {

/// Maps wall time to the animation's own time at a speed in percent, and plans the next tick.
/// Plain numbers in microseconds, no toolkit: the player asks it on every tick. File time runs
/// from an anchor, `file = anchorFile + (wall - anchorWall) × speed / 100`, so a frame is due at
/// the sum of the delays before it, never "a delay after the last paint": decode and paint time
/// cannot add up into drift.
class PlaybackClock {
public:
    /// `paintIntervalUs`: the screen's refresh period; frames due faster are not painted.
    explicit PlaybackClock(std::int64_t paintIntervalUs = 16'667);

    /// File time 0 is now.
    void Start(std::int64_t now);
    /// A new speed in percent (0 stands still) that keeps the position in the file's time.
    void SetSpeed(int percent, std::int64_t now);
    int Speed() const { return speed_; }
    /// Holds the animation's time where it is at `now`.
    void Pause(std::int64_t now);
    /// Lets the animation's time run again from `fileUs`, which is reached now: after a pause the
    /// frame shown gets its whole delay again, so nothing is skipped or rushed.
    void ResumeAt(std::int64_t fileUs, std::int64_t now);
    bool Paused() const { return paused_; }
    /// The animation's time is `fileUs` at `now` and runs on from there: a player that cannot
    /// keep up holds the clock where its frames are.
    void MoveTo(std::int64_t fileUs, std::int64_t now);
    /// Microseconds of the animation's own time (at speed 100) at wall time `now`.
    std::int64_t Elapsed(std::int64_t now) const;
    /// Wall time at which the animation's own time reaches `fileUs`.
    std::int64_t WallTimeOf(std::int64_t fileUs) const;

    /// A frame was painted at `now`: the next paint waits a refresh.
    void Painted(std::int64_t now) { lastPaint_ = now; }
    /// True when `refreshes` refreshes have passed since the last paint.
    bool CanPaint(std::int64_t now, int refreshes = 1) const {
        return now - lastPaint_ >= refreshes * paintIntervalUs_;
    }
    std::int64_t PaintInterval() const { return paintIntervalUs_; }

    /// What a tick learnt, for planning the next one.
    struct TickFacts {
        Due due;                        ///< the frame shown, at speed 100
        std::uint64_t loopLengthMs = 0; ///< one play at speed 100
        bool loopsKnown = false;        ///< every frame has been read, so loops are known
        std::uint32_t plays = 1;        ///< the loop rule's plays (0: forever) once known
        std::int64_t readingUs = 0;     ///< time the tick spent reading frames for the first time
        std::int64_t now = 0;           ///< wall time after the tick's work
    };
    /// Wall time at which the next frame should be shown, or -1 when playback has ended or is
    /// paused. A tick
    /// made late by first reads holds the clock for that long (as a video player buffers),
    /// which moves the anchor.
    std::int64_t NextTick(const TickFacts& facts);

private:
    std::int64_t paintIntervalUs_;
    int speed_ = 100;
    bool paused_ = false;
    std::int64_t anchorWall_ = 0;
    std::int64_t anchorFile_ = 0;
    std::int64_t lastPaint_ = std::numeric_limits<std::int64_t>::min() / 2;
};

} // namespace zoetrel
