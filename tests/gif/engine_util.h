// Helpers for the engine tests: decode every frame, composite every frame.
#pragma once

#include "gif/gif.h"

#include <cstdint>
#include <vector>

namespace enginetest {

/// A frame's indices as a plain vector, to compare with expected ones.
inline std::vector<std::uint8_t> indices_of(const gif::Frame& frame) {
    return {frame.indices.begin(), frame.indices.end()};
}

struct Decoded {
    gif::Status open_status = gif::Status::ok;
    gif::Status status = gif::Status::ok;
    std::string message;
    gif::ScreenInfo screen;
    gif::LoopRule loop;
    std::vector<gif::Frame> frames;
};

// When open() fails, frames stays empty, but the status, message and loop rule are still filled
// in. They are read after the last frame, so status tells how the whole decode ended, while
// open_status keeps what open() returned.
inline Decoded decode_all(const std::vector<std::uint8_t>& bytes, gif::Limits limits = {}) {
    Decoded out;
    gif::Decoder decoder(bytes, limits);
    out.open_status = decoder.open();
    out.screen = decoder.screen();
    if (!gif::is_error(out.open_status)) {
        gif::Frame frame;
        while (decoder.next_frame(frame)) {
            out.frames.push_back(frame);
        }
    }
    out.status = decoder.status();
    out.message = decoder.message();
    out.loop = decoder.loop_rule();
    return out;
}

/// The canvas after each frame.
inline std::vector<std::vector<gif::Pixel>> compose_all(const std::vector<std::uint8_t>& bytes) {
    // An empty result can mean a failed open, a refused canvas or no frames, so callers check the
    // size before indexing.
    std::vector<std::vector<gif::Pixel>> canvases;
    gif::Decoder decoder(bytes);
    if (gif::is_error(decoder.open())) {
        return canvases;
    }
    gif::Compositor compositor;
    if (compositor.reset(decoder.screen().canvas_width, decoder.screen().canvas_height) !=
        gif::Status::ok) {
        return canvases;
    }
    gif::Frame frame;
    while (decoder.next_frame(frame)) {
        compositor.apply(frame);
        // Copies the canvas, since the next apply() draws on the same pixels. Rows follow one
        // another: on a canvas 3 wide, (1,1) is element 1 × 3 + 1 = 4.
        canvases.emplace_back(compositor.pixels(),
                              compositor.pixels() +
                                  std::size_t{compositor.width()} * compositor.height());
    }
    return canvases;
}

/// Opaque pixel of a 0xRRGGBB colour.
constexpr gif::Pixel opaque(std::uint32_t rgb) {
    // Alpha sits in the top byte, so opaque black is 0xff000000 and differs from 0, a cleared
    // pixel.
    return 0xff000000u | rgb;
}

} // namespace enginetest
