// The benchmarks' sample pictures, and GIF files of them written frame by frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace benchgif {

/// Smooth shapes with dithering noise, moving with frame number k: compresses about as well as
/// frames taken from video do. Indices into testgif::palette(256).
std::vector<std::uint8_t> MovingShapes(int width, int height, int k);

/// A GIF of `frames` MovingShapes frames through testgif::palette(256), looping forever,
/// disposal 1. With `smallRegions`, every frame after the first covers a tenth of each side, at a
/// place that moves. Written frame by frame.
void WriteMovingShapes(const std::filesystem::path& path, int width, int height, int frames,
                       int delayCs, bool smallRegions);

} // namespace benchgif
