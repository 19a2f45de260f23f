// FrameCache: one GIF's decoded frames kept in memory, within a budget shared by the process.
#pragma once

// Qt's `forever` keyword macro would rewrite the engine's LoopRule::forever().
#ifdef forever
#undef forever
#endif
#include "gif/gif.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// Keeps the frames of one GIF, in order from the first, while the process-wide budget allows.
/// It holds all of a GIF's frames or none: a decoder cannot seek, so a partial cache would
/// still decode every frame from the first one on each loop.
class FrameCache {
public:
    FrameCache() = default;
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;
    ~FrameCache();

    /// Bytes all caches of the process may hold together; the default is 512 MiB.
    static std::size_t Budget();
    /// Changes the budget for caches that grow from now on.
    static void SetBudget(std::size_t bytes);
    /// Bytes held by all caches of the process now.
    static std::size_t Used();

    /// True while frames are kept; false once the budget ran out for this GIF.
    bool Enabled() const { return enabled_; }
    std::size_t Size() const { return frames_.size(); }
    std::size_t Bytes() const { return bytes_; }
    const gif::Frame& At(std::size_t index) const { return frames_[index]; }

    /// Keeps `frame` (moved from) as the next frame in order when the budget allows; otherwise
    /// lets go of every frame kept and stays disabled. Returns the frame kept, or nullptr.
    const gif::Frame* Offer(gif::Frame& frame);
    /// Lets go of every frame and stays disabled.
    void Disable();

private:
    static std::size_t Cost(const gif::Frame& frame);

    std::vector<gif::Frame> frames_;
    std::size_t bytes_ = 0;
    bool enabled_ = true;
};
