// PlaybackClock: when each frame of an animation is due on the wall clock, and when to look next.
#include "platform/playback/playback_clock.h"

#include <algorithm>

namespace zoetrel {

namespace {
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}
} // namespace

PlaybackClock::PlaybackClock(std::int64_t paintIntervalUs)
    : paintIntervalUs_(std::max<std::int64_t>(paintIntervalUs, 1)) {}

void PlaybackClock::Start(std::int64_t now) {
    anchorWall_ = now;
    anchorFile_ = 0;
    paused_ = false;
}

void PlaybackClock::SetSpeed(int percent, std::int64_t now) {
    anchorFile_ = Elapsed(now);
    anchorWall_ = now; // while paused the time stands still whatever the speed
    speed_ = std::clamp(percent, 0, 1000);
}

void PlaybackClock::Pause(std::int64_t now) {
    anchorFile_ = Elapsed(now);
    anchorWall_ = now;
    paused_ = true;
}

void PlaybackClock::ResumeAt(std::int64_t fileUs, std::int64_t now) {
    MoveTo(fileUs, now);
    paused_ = false;
}

void PlaybackClock::MoveTo(std::int64_t fileUs, std::int64_t now) {
    anchorFile_ = fileUs;
    anchorWall_ = now;
}

std::int64_t PlaybackClock::Elapsed(std::int64_t now) const {
    if (paused_)
        return anchorFile_;
    return anchorFile_ + (now - anchorWall_) * speed_ / 100;
}

std::int64_t PlaybackClock::WallTimeOf(std::int64_t fileUs) const {
    if (speed_ == 0)
        return -1;
    return anchorWall_ + CeilDiv((fileUs - anchorFile_) * 100, speed_);
}

std::int64_t PlaybackClock::NextTick(const TickFacts& facts) {
    const Due& due = facts.due;
    if (paused_ || speed_ == 0 || due.finished || due.nextDueUs < 0)
        return -1;
    std::int64_t dueWall = WallTimeOf(due.nextDueUs);
    if (facts.readingUs > 0) {
        // Reading a frame for the first time made playback late: the clock stands still for
        // that long instead of spending the following loops catching up by composing frames
        // nobody sees.
        const std::int64_t behind = facts.now - dueWall;
        if (behind > 0) {
            const std::int64_t pause = std::min(facts.readingUs, behind);
            anchorWall_ += pause;
            dueWall += pause;
        }
    }
    std::int64_t at = std::max(dueWall, lastPaint_ + paintIntervalUs_);
    // Loops shorter than two refreshes are left alone: waiting for each start would then show
    // nothing but first frames.
    const std::int64_t loopLengthUs = std::int64_t(facts.loopLengthMs) * 1000;
    if (facts.loopsKnown && loopLengthUs * 100 >= 2 * paintIntervalUs_ * speed_ &&
        (facts.plays == 0 || due.play + 1 < std::int64_t(facts.plays))) {
        // A tick less than a refresh before the next loop starts would push that start a
        // refresh late. Waiting for the start instead holds the frames shown for a moment
        // (they are shorter than a refresh), and every loop is then shown at the same moments
        // of its own time, so loops look alike and last exactly their length.
        const std::int64_t loopWall = WallTimeOf((due.play + 1) * loopLengthUs);
        if (at < loopWall && loopWall < at + paintIntervalUs_)
            at = loopWall;
    }
    return at;
}

} // namespace zoetrel
