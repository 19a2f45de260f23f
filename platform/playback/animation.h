// The vocabulary every animated picture kind shares: rectangles, a canvas of premultiplied ARGB
// pixels, how many times it plays, and which frame is due when.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zoetrel {

/// A rectangle of canvas pixels: [X, X + Width) × [Y, Y + Height). Empty when either side is 0
/// or less; the union of an empty rectangle and another is the other.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    int Right() const { return x + width; }   ///< one past the last column
    int Bottom() const { return y + height; } ///< one past the last row
    Rect Intersected(const Rect& other) const {
        const int left = std::max(x, other.x), top = std::max(y, other.y);
        const int right = std::min(Right(), other.Right());
        const int bottom = std::min(Bottom(), other.Bottom());
        if (right <= left || bottom <= top)
            return {};
        return {left, top, right - left, bottom - top};
    }
    Rect United(const Rect& other) const {
        if (Empty())
            return other.Empty() ? Rect{} : other;
        if (other.Empty())
            return *this;
        const int left = std::min(x, other.x), top = std::min(y, other.y);
        return {left, top, std::max(Right(), other.Right()) - left,
                std::max(Bottom(), other.Bottom()) - top};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// Pixels someone else owns: rows of premultiplied ARGB (0xAARRGGBB in a 32-bit word), `stride`
/// bytes apart.
struct CanvasView {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;

    Rect Bounds() const { return {0, 0, width, height}; }
    const std::uint32_t* Row(int y) const {
        return reinterpret_cast<const std::uint32_t*>(
            reinterpret_cast<const std::uint8_t*>(pixels) + std::size_t(y) * stride);
    }
};

/// How many times an animation plays.
struct LoopRule {
    /// 0 plays forever; otherwise the number of plays.
    std::uint32_t plays = 1;
    bool PlaysForever() const { return plays == 0; }
};

/// Which frame is due at a moment of playback.
struct Due {
    std::size_t frame = 0;       ///< index of the frame to show
    std::int64_t play = 0;       ///< which play it belongs to, from 0
    std::int64_t nextDueUs = -1; ///< elapsed time when the next frame is due; -1: never (ended)
    bool finished = false;       ///< playback has ended on the last frame
};

/// The frames' played delays as running sums, so that the frame due at a moment is found by a
/// binary search: a player asks on every tick, and an animation may have a million frames.
class Timeline {
public:
    Timeline() = default;
    explicit Timeline(std::span<const std::uint32_t> delaysMs);

    void Add(std::uint32_t delayMs);
    std::size_t Size() const { return endsMs_.size(); }
    bool Empty() const { return endsMs_.empty(); }
    /// One play at speed 100, in milliseconds.
    std::uint64_t LengthMs() const { return endsMs_.empty() ? 0 : endsMs_.back(); }
    /// When frame `frame` starts, from the start of a play at speed 100, in milliseconds.
    std::uint64_t StartMs(std::size_t frame) const {
        return frame == 0 || endsMs_.empty() ? 0 : endsMs_[std::min(frame, Size()) - 1];
    }

    /// Given the loop rule, the time since playback started and a speed in percent (1 to 1000,
    /// clamped; a play lasts its delays × 100 / speed), the frame due now.
    Due DueAt(LoopRule rule, std::int64_t elapsedUs, int speedPercent) const;

private:
    std::vector<std::uint64_t> endsMs_; ///< when each frame ends, from the start of a play
};

/// The frame due, for a one-off question: builds the timeline of `delaysMs` first.
Due FrameDue(std::span<const std::uint32_t> delaysMs, LoopRule rule, std::int64_t elapsedUs,
             int speedPercent);

} // namespace zoetrel
