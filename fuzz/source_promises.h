// The promises a frame source keeps for any bytes, checked by the fuzz targets that have no other
// decoder to compare with: crash on a broken one, so that the fuzzer reports it.
#pragma once

#include "platform/playback/frame_source.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fuzzpromise {

inline void require(bool condition) {
    if (!condition)
        std::abort();
}

/// The canvas's pixels, each required premultiplied (no channel above its alpha).
inline std::vector<std::uint32_t> premultiplied_copy(const zoetrel::CanvasView& canvas) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < canvas.height; ++y)
        pixels.insert(pixels.end(), canvas.Row(y), canvas.Row(y) + canvas.width);
    for (const std::uint32_t pixel : pixels)
        for (int shift = 0; shift < 24; shift += 8)
            require(((pixel >> shift) & 0xff) <= pixel >> 24);
    return pixels;
}

/// Plays up to `frames` frames twice: the second play (decoded again or kept) gives the first's
/// canvases, each play ends with the file read and the last frame composed.
inline void play_twice_alike(zoetrel::FrameSource& source, int frames) {
    std::vector<std::vector<std::uint32_t>> first;
    for (int play = 0; play < 2; ++play) {
        for (int frame = 0; frame < frames; ++frame) {
            source.ComposeTo(play, frame);
            if (source.ComposedFrame() < frame)
                break;
            if (play == 0)
                first.push_back(premultiplied_copy(source.Canvas()));
            else
                require(premultiplied_copy(source.Canvas()) == first[std::size_t(frame)]);
        }
        require(source.AllRead());
        require(source.ComposedFrame() + 1 == int(source.Timeline().Size()));
    }
}

} // namespace fuzzpromise
