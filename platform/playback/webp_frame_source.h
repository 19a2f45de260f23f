// WebPFrameSource: an animated WebP file's frames, decoded by libwebp, kept within the budget.
#pragma once

#include "gif/gif.h"
#include "platform/playback/patch_frame_source.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace zoetrel {

/// Frames of an animated WebP beyond this many are not played: libwebp finds each frame by
/// walking a list from the first, so one loop costs time in the square of the frame count.
inline constexpr std::uint32_t kMaxWebPFrames = 20'000;

/// What the first bytes of a file say it is: a WebP at all, and then a still picture or an
/// animation (its extended header announces one). 21 bytes tell; fewer tell "not a WebP".
enum class WebPKind { none, still, animated };
WebPKind WebPKindOf(std::span<const std::uint8_t> head);

/// Plays an animated WebP: libwebp describes the frames and decodes each one; the frames are
/// composited by libwebp's rules (blend, dispose, its integer steps), so that every canvas is
/// libwebp's own.
class WebPFrameSource final : public PatchFrameSource {
public:
    /// Reads the file and starts decoding, waiting a moment for the first frame (ComposedFrame()
    /// is -1 until it is drawn); when the file cannot be shown, Failure() says why and the source
    /// must not be played. `clock` (microseconds) times first reads. `limits`
    /// bound the canvas and what libwebp may allocate for it, as for GIFs.
    WebPFrameSource(const std::filesystem::path& path, Clock clock, const gif::Limits& limits);
    /// The same from bytes in memory.
    WebPFrameSource(std::vector<std::uint8_t> bytes, Clock clock, const gif::Limits& limits);

private:
    void Open(const gif::Limits& limits);
};

} // namespace zoetrel
