// Fuzz entry point: open, decode and composite every frame of arbitrary bytes, with small limits.
#include "gif/gif.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A broken promise of the engine's interface: crash so the fuzzer reports it.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gif::Limits limits;
    limits.max_canvas_pixels = 1u << 18;
    limits.max_total_bytes = 1u << 23;
    limits.max_frames = 256;
    gif::Decoder decoder(std::span<const std::uint8_t>(data, size), limits);
    const gif::Status opened = decoder.open();
    if (gif::is_error(opened)) {
        require(decoder.status() == opened && !decoder.message().empty());
        return 0;
    }
    gif::Compositor compositor;
    require(compositor.reset(decoder.screen().canvas_width, decoder.screen().canvas_height,
                             limits) == gif::Status::ok);
    gif::Frame frame;
    std::vector<std::uint32_t> delays;
    while (decoder.next_frame(frame)) {
        require(frame.indices.size() == std::size_t{frame.info.width} * frame.info.height);
        require(frame.pixels_decoded <= frame.indices.size());
        require(frame.palette.size() <= 256);
        compositor.apply(frame);
        delays.push_back(frame.info.delay_ms);
    }
    require(gif::is_error(decoder.status()) == (decoder.frames_read() == 0));
    require(decoder.frames_read() == delays.size());

    // Play it back again from the start, the way a viewer loops.
    decoder.rewind();
    std::size_t again = 0;
    while (decoder.next_frame(frame)) {
        ++again;
    }
    require(again == delays.size());

    const std::int64_t moment = size > 0 ? std::int64_t{data[0]} * 7919 : 0;
    for (int speed : {1, 100, 1000}) {
        const gif::Due due = gif::frame_due(delays, decoder.loop_rule(), moment, speed);
        require(delays.empty() || due.frame < delays.size());
    }
    return 0;
}
