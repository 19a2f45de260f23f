// Animated WebP fixtures for tests and benchmarks, written with libwebp's encoder and muxer.
#pragma once

#include <cstdint>
#include <vector>

namespace testwebp {

/// Colours are 0xAARRGGBB words, not premultiplied.
using Argb = std::uint32_t;

/// One frame as stored: its rectangle (left and top even, as WebP stores halves), its pixels,
/// and how it meets the canvas.
struct Frame {
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<Argb> pixels; ///< width × height
    int duration_ms = 100;
    bool dispose_to_background = false;
    bool blend = true; ///< alpha-blend over the canvas, or replace the rectangle
};

struct Animation {
    int width = 1, height = 1;
    int loop_count = 0; ///< 0: forever
    std::vector<Frame> frames;
};

/// A frame of one colour.
Frame solid(int left, int top, int width, int height, Argb colour, int duration_ms);

/// The animation as a file, each frame lossless, exactly as described.
std::vector<std::uint8_t> encode(const Animation& animation);

/// A still (not animated) lossless WebP.
std::vector<std::uint8_t> encode_still(int width, int height, const std::vector<Argb>& pixels);

/// Writes whole canvases, one per frame, through libwebp's animation encoder, which finds
/// each frame's changed area and chooses blending and disposal itself.
class CanvasEncoder {
public:
    CanvasEncoder(int width, int height, int loop_count, bool lossless);
    ~CanvasEncoder();
    CanvasEncoder(const CanvasEncoder&) = delete;
    CanvasEncoder& operator=(const CanvasEncoder&) = delete;

    /// Adds a frame shown for `duration_ms`; false when libwebp refuses it.
    bool add(const std::vector<Argb>& canvas, int duration_ms);
    /// The file; empty when encoding failed.
    std::vector<std::uint8_t> finish();

private:
    struct Impl;
    Impl* impl_;
};

/// Writes `bytes` to `path`; false when it cannot.
bool write_file(const char* path, const std::vector<std::uint8_t>& bytes);

} // namespace testwebp
