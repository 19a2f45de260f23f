// Fuzz entry point: open arbitrary bytes as an AVIF and play every frame twice, with small
// limits. The promises are the source's own: the same canvas in both plays (the second decoded
// again or kept), and premultiplied pixels throughout.
#include "platform/playback/avif_frame_source.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A broken promise of the frame source: crash so the fuzzer reports it.
void require(bool condition) {
    if (!condition)
        std::abort();
}

std::vector<std::uint32_t> copy(const zoetrel::CanvasView& canvas) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < canvas.height; ++y)
        pixels.insert(pixels.end(), canvas.Row(y), canvas.Row(y) + canvas.width);
    for (const std::uint32_t pixel : pixels)
        for (int shift = 0; shift < 24; shift += 8)
            require(((pixel >> shift) & 0xff) <= pixel >> 24);
    return pixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gif::Limits limits;
    limits.max_canvas_pixels = 1u << 18;
    limits.max_total_bytes = 1u << 23;
    limits.max_frames = 64;
    zoetrel::AvifFrameSource source(
        std::vector<std::uint8_t>(data, data + size), [] { return 0; }, limits);
    if (source.Failure()) {
        require(!source.Failure().detail.empty());
        return 0;
    }
    require(source.Canvas().pixels != nullptr);
    std::vector<std::vector<std::uint32_t>> first;
    for (int play = 0; play < 2; ++play) {
        for (int frame = 0; frame < int(limits.max_frames); ++frame) {
            source.ComposeTo(play, frame);
            if (source.ComposedFrame() < frame)
                break;
            if (play == 0)
                first.push_back(copy(source.Canvas()));
            else
                require(copy(source.Canvas()) == first[std::size_t(frame)]);
        }
        require(source.AllRead());
        require(source.ComposedFrame() + 1 == int(source.Timeline().Size()));
    }
    return 0;
}
