// Fuzz entry point: open arbitrary bytes as an animated PNG and play every frame twice, with
// small limits. There is no other APNG decoder to compare with, so the promises are the
// source's own: the frames the chunk reader describes, the same canvas in both plays (the
// second decoded again or kept), and premultiplied pixels throughout.
#include "platform/playback/apng_container.h"
#include "platform/playback/apng_frame_source.h"
#include "source_promises.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using fuzzpromise::require;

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
    fuzzpromise::play_twice_alike(source, int(layout.frames.size()));
    require(source.Timeline().Size() <= layout.frames.size());
    return 0;
}
