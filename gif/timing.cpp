// Which frame is due at a moment of playback, from the played delays, loop rule and speed.
#include "gif/gif.h"

#include <algorithm>

namespace gif {

Due frame_due(std::span<const std::uint32_t> delays_ms, LoopRule rule, std::int64_t elapsed_us,
              int speed_percent) {
    Due due;
    if (delays_ms.empty()) {
        due.finished = true;
        return due;
    }
    const std::int64_t speed = std::clamp(speed_percent, 1, 1000);
    // Microseconds each frame shows; delays are at most 655,350 ms, so the sums stay far
    // below 2^63 for any frame count the limits allow.
    auto duration = [speed](std::uint32_t delay) {
        return std::int64_t{delay} * 1000 * 100 / speed;
    };
    std::int64_t cycle = 0;
    for (std::uint32_t delay : delays_ms) {
        cycle += duration(delay);
    }
    const std::size_t last = delays_ms.size() - 1;
    const std::int64_t elapsed = std::max<std::int64_t>(elapsed_us, 0);
    if (cycle <= 0) {
        due.frame = last;
        due.finished = true;
        return due;
    }
    const std::int64_t play = elapsed / cycle;
    if (!rule.plays_forever() && play >= std::int64_t{rule.plays}) {
        due.frame = last;
        due.finished = true;
        return due;
    }
    // On the last frame of the last play, the next moment due is the end of playback.
    const std::int64_t within = elapsed - play * cycle;
    std::int64_t end = 0;
    for (std::size_t i = 0; i < delays_ms.size(); ++i) {
        end += duration(delays_ms[i]);
        if (within < end) {
            due.frame = i;
            due.next_due_us = play * cycle + end;
            break;
        }
    }
    return due;
}

} // namespace gif
