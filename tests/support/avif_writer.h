// AVIF fixtures for tests, written with libavif's encoder (aom), losslessly.
#pragma once

#include <cstdint>
#include <vector>

namespace testavif {

/// Colours are 0xAARRGGBB words, not premultiplied.
using Argb = std::uint32_t;

struct Frame {
    std::vector<Argb> pixels;   ///< width × height
    std::uint64_t duration = 1; ///< in units of the timescale
};

/// Whether this libavif has an AV1 encoder (the Windows build's decodes only).
bool CanEncode();

/// An image sequence (or, with one frame and `still`, a still picture) of whole canvases, each
/// encoded losslessly (RGB kept exactly, alpha too). Empty when libavif cannot encode.
std::vector<std::uint8_t> encode(int width, int height, const std::vector<Frame>& frames,
                                 std::uint64_t timescale, bool still = false);

} // namespace testavif
