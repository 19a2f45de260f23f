// PlayOrder: the order in which the frames of one play are shown, forward, backward or both.
#include "platform/playback/play_order.h"

#include <algorithm>

namespace zoetrel {

// Picks the loop rule in force, and lays out one play as a list of frame numbers with a timeline
// of their delays, index for index; PositionOf() searches that list to get from a frame back to a
// position.
LoopRule RuleOf(LoopMode mode, LoopRule file) {
    switch (mode) {
    case LoopMode::asFile:
        return file;
    case LoopMode::endless:
        return LoopRule{0};
    case LoopMode::once:
        return LoopRule{1};
    }
    return file;
}

void PlayOrder::Build(const Timeline& frames, Direction direction, std::uint32_t zeroMs) {
    const auto count = std::uint32_t(frames.Size());
    order_.clear();
    for (std::uint32_t k = 0; k < count; ++k)
        order_.push_back(direction == Direction::reverse ? count - 1 - k : k);
    // Four frames give 0 1 2 3 2 1; with two or fewer, k starts at 0 and nothing is added.
    if (direction == Direction::pingPong)
        for (std::uint32_t k = count >= 2 ? count - 2 : 0; k >= 1 && k < count; --k)
            order_.push_back(k);
    times_ = zoetrel::Timeline();
    for (const std::uint32_t frame : order_) {
        const auto delay = std::uint32_t(frames.StartMs(frame + 1) - frames.StartMs(frame));
        times_.Add(delay == 0 ? zeroMs : delay);
    }
}

std::size_t PlayOrder::PositionOf(std::uint32_t frame, std::size_t hint) const {
    // In a ping-pong of four, frame 1 sits at positions 1 and 5: the hint keeps the way back from
    // jumping to the way out.
    if (hint < order_.size() && order_[hint] == frame)
        return hint;
    const auto found = std::find(order_.begin(), order_.end(), frame);
    // A frame not in the order gives 0, just like a match at the start.
    return found == order_.end() ? 0 : std::size_t(found - order_.begin());
}

} // namespace zoetrel
