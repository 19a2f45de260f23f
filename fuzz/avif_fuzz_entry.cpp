// Fuzz entry point: open arbitrary bytes as an AVIF and play every frame twice, with small
// limits. The promises are the source's own: the same canvas in both plays (the second decoded
// again or kept), and premultiplied pixels throughout.
#include "platform/playback/avif_frame_source.h"
#include "source_promises.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using fuzzpromise::require;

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
    fuzzpromise::play_twice_alike(source, int(limits.max_frames));
    return 0;
}
