// The benchmark's frames as an animated PNG and an animated AVIF, written frame by frame so that a
// file of a thousand megabytes of canvases never sits in memory at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace benchanim {

/// Where frame k of benchgif::WriteMovingShapes lies: the whole canvas, or with `smallRegions`
/// every frame after the first a tenth of each side at a place that moves.
struct Region {
    int left, top, width, height;
};
Region RegionOf(int width, int height, int k, bool smallRegions);

/// The canvas after each frame in turn, as 0xAARRGGBB words (opaque), for encoders that take
/// whole canvases.
class MovingShapesCanvas {
public:
    MovingShapesCanvas(int width, int height, bool smallRegions);
    /// Draws frame k (after frame k - 1) and gives the canvas.
    const std::vector<std::uint32_t>& Draw(int k);

private:
    int width_, height_;
    bool smallRegions_;
    std::vector<std::uint32_t> palette_, canvas_;
};

/// An animated PNG of benchgif::WriteMovingShapes' frames, as a converter from GIF stores them:
/// colour type 3 with testgif::palette(256), each frame's rectangle deflated (zlib), blend
/// source, dispose none, looping forever. False when the file cannot be written.
bool WriteMovingShapesApng(const std::filesystem::path& path, int width, int height, int frames,
                           int delayCs, bool smallRegions);

/// True when this build can write animated AVIF (it has libavif).
bool CanWriteAvif();

/// An AVIF image sequence of the same frames as whole opaque canvases, lossy (4:2:0, quantizer
/// 20) as phones and web tools write it: libavif's aom encoder at its fastest, a key frame every
/// 25 frames, timescale 100. False when libavif is missing or refuses.
bool WriteMovingShapesAvif(const std::filesystem::path& path, int width, int height, int frames,
                           int delayCs, bool smallRegions);

} // namespace benchanim
