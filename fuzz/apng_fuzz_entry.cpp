// Fuzz entry point: open arbitrary bytes as an animated PNG and play every frame twice, with
// small limits. There is no other APNG decoder to compare with, so the promises are the
// source's own: the frames the chunk reader describes, the same canvas in both plays (the
// second decoded again or kept), and premultiplied pixels throughout.
#include "platform/playback/apng_container.h"
#include "platform/playback/apng_frame_source.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
    const std::vector<std::uint8_t> bytes(data, data + size);
    gif::Limits limits;
    limits.max_canvas_pixels = 1u << 18;
    limits.max_total_bytes = 1u << 23;
    limits.max_frames = 256;
    const zoetrel::ApngLayout layout = zoetrel::ReadApngLayout(bytes, limits);
    zoetrel::ApngFrameSource source(
        bytes, [] { return 0; }, limits);
    // A file the chunk reader refuses is refused; one it takes may still be, when its first
    // frame does not decode.
    require(layout.error.empty() || bool(source.Failure()));
    if (source.Failure()) {
        require(!source.Failure().detail.empty());
        return 0;
    }
    require(source.Canvas().pixels != nullptr);
    require(source.Canvas().width == int(layout.width));
    std::vector<std::vector<std::uint32_t>> first;
    for (int play = 0; play < 2; ++play) {
        for (int frame = 0; frame < int(layout.frames.size()); ++frame) {
            source.ComposeTo(play, frame);
            if (source.ComposedFrame() < frame)
                break;
            if (play == 0)
                first.push_back(copy(source.Canvas()));
            else
                require(copy(source.Canvas()) == first[std::size_t(frame)]);
        }
        require(source.AllRead());
        require(source.Timeline().Size() <= layout.frames.size());
        require(source.ComposedFrame() + 1 == int(source.Timeline().Size()));
    }
    return 0;
}
