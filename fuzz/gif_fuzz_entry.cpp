// Fuzz entry point: open, decode and composite every frame of arbitrary bytes. The canvas may be as
// large as the viewer allows, so the size checks and the clipping of giant frames are reached,
// while a modest byte budget keeps each run's memory small.
#include "gif/gif.h"
#include "platform/playback/animation.h"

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
    gif::Limits limits; // the viewer's canvas limit
    limits.max_total_bytes = std::uint64_t{1} << 25;
    limits.max_frames = 128;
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
        const gif::FrameInfo& info = frame.info;
        require(frame.indices.size() == std::size_t{info.width} * info.height);
        require(info.width == 0 || info.height == 0 ||
                (info.left + info.width <= decoder.screen().canvas_width &&
                 info.top + info.height <= decoder.screen().canvas_height));
        require(info.width <= info.stored_width && info.height <= info.stored_height);
        require(frame.pixels_decoded <= std::uint64_t{info.stored_width} * info.stored_height);
        require(frame.rows_decoded <= info.stored_height);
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
        const zoetrel::Due due =
            zoetrel::FrameDue(delays, zoetrel::LoopRule{decoder.loop_rule().plays}, moment, speed);
        require(delays.empty() || due.frame < delays.size());
    }
    return 0;
}
