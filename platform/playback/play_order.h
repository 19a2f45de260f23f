// PlayOrder: the order in which the frames of one play are shown, forward, backward or both.
#pragma once

#include "platform/playback/animation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zoetrel {

/// How the frames of a play follow each other.
enum class Direction {
    forward, ///< first to last
    reverse, ///< last to first
    pingPong ///< first to last, then back to the second: the end frames are not shown twice
};

/// Which delays frames play for: as browsers play them (a stored 0 or 10 ms as 100 ms), or as
/// the file stores them (a 0 ms frame for one screen refresh).
enum class DelayMode { browsers, stored };

/// How many times an animation plays, whatever the file says or as it says.
enum class LoopMode { asFile, endless, once }; // not "forever": Qt defines that word

/// The loop rule in force: the file's own, or the mode's.
LoopRule RuleOf(LoopMode mode, LoopRule file);

/// The frames of one play in the order a direction shows them, each with its own delay, as a
/// timeline of positions: position p shows FrameAt(p).
class PlayOrder {
public:
    /// The order of the frames of `frames` (their delays) in `direction`; a delay of 0 becomes
    /// `zeroMs`.
    void Build(const Timeline& frames, Direction direction, std::uint32_t zeroMs = 0);
    std::size_t Size() const { return order_.size(); }
    std::uint32_t FrameAt(std::size_t position) const { return order_[position]; }
    /// The delays in play order.
    const zoetrel::Timeline& Times() const { return times_; }
    /// A position that shows `frame`: `hint` when it does, else the first that does.
    std::size_t PositionOf(std::uint32_t frame, std::size_t hint) const;

private:
    std::vector<std::uint32_t> order_;
    zoetrel::Timeline times_;
};

} // namespace zoetrel
