// Which frame is due at a moment of playback, from the played delays, loop rule and speed.
#include "platform/playback/animation.h"

namespace zoetrel {

Timeline::Timeline(std::span<const std::uint32_t> delaysMs) {
    endsMs_.reserve(delaysMs.size());
    for (std::uint32_t delay : delaysMs)
        Add(delay);
}

void Timeline::Add(std::uint32_t delayMs) {
    endsMs_.push_back(LengthMs() + delayMs);
}

Due Timeline::DueAt(LoopRule rule, std::int64_t elapsedUs, int speedPercent) const {
    Due due;
    if (endsMs_.empty()) {
        due.finished = true;
        return due;
    }
    const std::int64_t speed = std::clamp(speedPercent, 1, 1000);
    // A moment of a play at this speed, scaled from the sums rather than summed from scaled
    // delays, so that rounding never adds up over the frames. Delays are at most 655,350 ms and
    // frames at most 2^20, so the products stay far below 2^63.
    auto atSpeed = [speed](std::uint64_t ms) { return std::int64_t(ms) * 1000 * 100 / speed; };
    const std::int64_t cycle = atSpeed(LengthMs());
    const std::size_t last = endsMs_.size() - 1;
    const std::int64_t elapsed = std::max<std::int64_t>(elapsedUs, 0);
    if (cycle <= 0) {
        due.frame = last;
        due.finished = true;
        return due;
    }
    const std::int64_t play = elapsed / cycle;
    if (!rule.PlaysForever() && play >= std::int64_t{rule.plays}) {
        due.frame = last;
        due.play = std::int64_t{rule.plays} - 1;
        due.finished = true;
        return due;
    }
    due.play = play;
    // The first frame that ends after this moment; on the last frame of the last play, the
    // next moment due is the end of playback.
    const std::int64_t within = elapsed - play * cycle;
    const auto end = std::upper_bound(
        endsMs_.begin(), endsMs_.end(), within,
        [&](std::int64_t moment, std::uint64_t endMs) { return moment < atSpeed(endMs); });
    due.frame = std::size_t(end - endsMs_.begin());
    due.nextDueUs = play * cycle + atSpeed(*end);
    return due;
}

Due FrameDue(std::span<const std::uint32_t> delaysMs, LoopRule rule, std::int64_t elapsedUs,
             int speedPercent) {
    return Timeline(delaysMs).DueAt(rule, elapsedUs, speedPercent);
}

} // namespace zoetrel
