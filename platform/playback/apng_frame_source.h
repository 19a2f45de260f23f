// ApngFrameSource: an animated PNG's frames, each decoded as a PNG picture of its own.
#pragma once

#include "gif/gif.h"
#include "platform/playback/patch_frame_source.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zoetrel {

/// Plays an animated PNG. Our own chunk reader checks the file and describes the frames
/// (libpng reads no animation chunks); each frame's data goes to libpng as a picture of its
/// own, and the frames are composited by APNG's rules: blended by source or over, disposed
/// of by none, background or previous.
class ApngFrameSource final : public PatchFrameSource {
public:
    /// Reads the file and starts decoding, waiting a moment for the first frame (ComposedFrame()
    /// is -1 until it is drawn); when the file cannot be shown, Failure() says why and the source
    /// must not be played. A damaged file plays the frames before the damage (Damaged()).
    ApngFrameSource(const std::filesystem::path& path, Clock clock, const gif::Limits& limits);
    /// The same from bytes in memory.
    ApngFrameSource(std::vector<std::uint8_t> bytes, Clock clock, const gif::Limits& limits);

private:
    void Open(const gif::Limits& limits);
};

} // namespace zoetrel
