// The benchmarks' sample pictures, and GIF files of them written frame by frame.
#pragma once

#include "gif_writer.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace benchgif {

/// A well-mixed 32-bit hash: noise that LZW cannot shrink.
std::uint32_t Hash(std::uint32_t x);

/// The start of a GIF that loops forever: its screen and a global testgif::palette(colours).
testgif::Gif LoopingGif(int width, int height, int colours);

/// A frame of width x height at 0,0 that is LZW-compressed, with room for its indices.
testgif::Frame CompressedFrame(int width, int height, int delayCs, int disposal);

/// Smooth shapes with dithering noise, moving with frame number k: compresses about as well as
/// frames taken from video do. Indices into testgif::palette(256).
std::vector<std::uint8_t> MovingShapes(int width, int height, int k);

/// A GIF of `frames` MovingShapes frames through testgif::palette(256), looping forever,
/// disposal 1. With `smallRegions`, every frame after the first covers a tenth of each side, at a
/// place that moves. Written frame by frame.
void WriteMovingShapes(const std::filesystem::path& path, int width, int height, int frames,
                       int delayCs, bool smallRegions);

} // namespace benchgif
