// AvifFrameSource: an AVIF picture or image sequence, decoded by libavif (dav1d).
#pragma once

#include "gif/gif.h"
#include "platform/playback/patch_frame_source.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zoetrel {

/// Frames of an AVIF sequence beyond this many are not played.
inline constexpr std::uint32_t kMaxAvifFrames = 100'000;

/// Plays an AVIF: an image sequence with its own frame durations, or a still picture as one
/// frame. The container's sizes and frame count are checked against the limits before anything
/// is decoded. Each frame covers the canvas; AV1 frames depend on those before them, so one
/// worker decodes them in order, a few ahead, as the other sources do.
class AvifFrameSource final : public PatchFrameSource {
public:
    /// As the other sources: when the file cannot be shown, Failure() says why.
    AvifFrameSource(const std::filesystem::path& path, Clock clock, const gif::Limits& limits);
    /// The same from bytes in memory.
    AvifFrameSource(std::vector<std::uint8_t> bytes, Clock clock, const gif::Limits& limits);

private:
    void Open(const gif::Limits& limits);
};

} // namespace zoetrel
