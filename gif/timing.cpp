// Which frame is due at a moment of playback, from the played delays, loop rule and speed.
#include "gif/gif.h"

#include <algorithm>

namespace gif {

Timeline::Timeline(std::span<const std::uint32_t> delays_ms) {
    ends_ms_.reserve(delays_ms.size());
    for (std::uint32_t delay : delays_ms)
        add(delay);
}

void Timeline::add(std::uint32_t delay_ms) {
    ends_ms_.push_back(length_ms() + delay_ms);
}

Due Timeline::due(LoopRule rule, std::int64_t elapsed_us, int speed_percent) const {
    Due due;
    if (ends_ms_.empty()) {
        due.finished = true;
        return due;
    }
    const std::int64_t speed = std::clamp(speed_percent, 1, 1000);
    // A moment of a play at this speed, scaled from the sums rather than summed from scaled
    // delays, so that rounding never adds up over the frames. Delays are at most 655,350 ms and
    // frames at most 2^20, so the products stay far below 2^63.
    auto at_speed = [speed](std::uint64_t ms) { return std::int64_t(ms) * 1000 * 100 / speed; };
    const std::int64_t cycle = at_speed(length_ms());
    const std::size_t last = ends_ms_.size() - 1;
    const std::int64_t elapsed = std::max<std::int64_t>(elapsed_us, 0);
    if (cycle <= 0) {
        due.frame = last;
        due.finished = true;
        return due;
    }
    const std::int64_t play = elapsed / cycle;
    if (!rule.plays_forever() && play >= std::int64_t{rule.plays}) {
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
        ends_ms_.begin(), ends_ms_.end(), within,
        [&](std::int64_t moment, std::uint64_t end_ms) { return moment < at_speed(end_ms); });
    due.frame = std::size_t(end - ends_ms_.begin());
    due.next_due_us = play * cycle + at_speed(*end);
    return due;
}

Due frame_due(std::span<const std::uint32_t> delays_ms, LoopRule rule, std::int64_t elapsed_us,
              int speed_percent) {
    return Timeline(delays_ms).due(rule, elapsed_us, speed_percent);
}

} // namespace gif
