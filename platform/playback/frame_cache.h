// FrameCache: one GIF's decoded frames kept in memory, within a budget shared by the process.
#pragma once

#include "gif/gif.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace zoetrel {

/// A decoded frame as the compositor takes it, viewing memory that someone else keeps.
struct FrameView {
    const gif::FrameInfo* info = nullptr;
    std::span<const gif::Pixel> palette;
    std::span<const std::uint8_t> indices;
    std::uint64_t pixelsDecoded = gif::all_pixels;

    explicit operator bool() const { return info != nullptr; }
    static FrameView Of(const gif::Frame& frame) {
        return {&frame.info, frame.palette, frame.indices, frame.pixels_decoded};
    }
};

/// Keeps the frames of one GIF, in order from the first, while the process-wide FrameBudget
/// allows.
/// It holds all of a GIF's frames or none: a decoder cannot seek, so a partial cache would
/// still decode every frame from the first one on each loop. Palette indices are packed into
/// large blocks, so that keeping a frame costs one copy and few page faults.
class FrameCache {
public:
    FrameCache() = default;
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;
    ~FrameCache();

    /// True while frames are kept; false once the budget ran out for this GIF.
    bool Enabled() const { return enabled_; }
    std::size_t Size() const { return entries_.size(); }
    /// Bytes taken from the budget for the frames kept.
    std::size_t Bytes() const { return bytes_; }
    /// Frame `index`, viewed where it is kept: the view stays good while the cache keeps it.
    FrameView At(std::size_t index) const;

    /// Keeps a copy of `frame` as the next frame in order when the budget allows; otherwise
    /// lets go of every frame kept and stays disabled. Returns the copy, or an empty view.
    FrameView Offer(const gif::Frame& frame);
    /// As Offer(), but keeps `frame` itself instead of a copy (its buffer should be about the
    /// size of its pixels): once the budget allows it, `take` hands it over.
    FrameView Adopt(const gif::Frame& frame,
                    const std::function<std::unique_ptr<gif::Frame>()>& take);
    /// Lets go of every frame and stays disabled.
    void Disable();

private:
    struct Entry {
        gif::FrameInfo info;
        std::uint32_t palette = 0; ///< index into palettes_
        const std::uint8_t* indices = nullptr;
        std::size_t count = 0;
        std::uint64_t pixelsDecoded = 0;
    };
    struct Block {
        std::uint8_t* data = nullptr;
        std::size_t size = 0;
        std::size_t used = 0;
    };

    std::uint8_t* Place(std::size_t count);
    /// Keeps a copy of `frame`, charged already.
    FrameView Place(const gif::Frame& frame);
    /// Takes the bytes of an entry with `indexBytes` of indices from the budget, and keeps the
    /// frame's palette; false when the budget refuses them (the cache is then disabled).
    bool Charge(const gif::Frame& frame, std::size_t indexBytes);
    void Release();

    std::deque<Entry> entries_; ///< a deque: a view of a frame outlives keeping the next
    std::vector<std::vector<gif::Pixel>> palettes_; ///< each distinct palette once in a row
    std::vector<Block> blocks_;
    std::vector<std::unique_ptr<gif::Frame>> adopted_; ///< frames kept whole
    std::size_t bytes_ = 0;
    bool enabled_ = true;
};

} // namespace zoetrel
