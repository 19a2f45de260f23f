// One pass over a GIF with the engine: every frame decoded, optionally composited.
#include "platform/frames/inspect.h"

#include "gif/frame_reader.h"

#include <algorithm>

namespace frames {

namespace {

void take_status(Inspection& result, const gif::Decoder& decoder) {
    result.status = decoder.status();
    result.message = status_sentence(decoder.status(), decoder.message());
}

} // namespace

Inspection inspect(std::span<const std::uint8_t> data, const gif::Limits& limits, bool composite,
                   const CanvasVisitor& visit, unsigned threads) {
    Inspection result;
    gif::Decoder decoder(data, limits);
    const gif::Status opened = decoder.open();
    if (gif::is_error(opened)) {
        result.status = opened;
        result.message = status_sentence(opened, decoder.message());
        return result;
    }
    result.opened = true;
    result.screen = decoder.screen();

    gif::Compositor canvas;
    if (composite) {
        const gif::Status sized =
            canvas.reset(result.screen.canvas_width, result.screen.canvas_height, limits);
        if (gif::is_error(sized)) {
            result.status = sized;
            result.message = status_sentence(sized, {});
            return result;
        }
    }

    // Each frame as it comes, in order: composited, and shown to the visitor.
    auto take = [&](const gif::Frame& frame) {
        result.frames.push_back({frame.info, frame.rows_decoded, frame.palette.size()});
        if (!composite) {
            return true;
        }
        canvas.apply(frame);
        result.composited_pixels += std::uint64_t{canvas.width()} * canvas.height();
        return !visit || visit(static_cast<std::uint32_t>(result.frames.size() - 1),
                               result.frames.back(), canvas);
    };
    // The first frames decode here, until they add up to a megapixel or sixteen frames. Frames
    // under 64 Ki pixels on average cost less to decode than to hand from one thread to
    // another, so then the rest of the file decodes here too; larger ones go to the workers.
    constexpr std::size_t probe_frames = 16;
    constexpr std::uint64_t enough_pixels = probe_frames * 64 * 1024;
    gif::Frame frame;
    std::uint64_t probed_pixels = 0;
    bool more = true;
    bool stopped = false;
    while (threads > 1 && result.frames.size() < probe_frames && probed_pixels < enough_pixels) {
        more = decoder.next_frame(frame);
        if (!more) {
            break;
        }
        probed_pixels += std::uint64_t{frame.info.width} * frame.info.height;
        if (!take(frame)) {
            stopped = true;
            break;
        }
    }
    const bool small = probed_pixels < enough_pixels;
    if (threads <= 1 || !more || stopped || small) {
        while (more && !stopped && decoder.next_frame(frame) && take(frame)) {
        }
        // A looping extension after the first frame is only known once decoding has passed it.
        result.loop = decoder.loop_rule();
        take_status(result, decoder);
        return result;
    }
    // Later frames decode on other threads while this one composites, within what the engine
    // lets one picture hold besides its canvas and the saved canvas: more threads decode sooner,
    // never more at once.
    const std::size_t ahead = 2 * std::size_t{threads};
    const std::uint64_t canvases =
        composite ? 8 * std::uint64_t{canvas.width()} * canvas.height() : 0;
    const std::uint64_t room =
        limits.max_total_bytes > canvases ? limits.max_total_bytes - canvases : 0;
    const auto done = static_cast<std::uint32_t>(result.frames.size());
    gif::FrameReader reader(nullptr, std::move(decoder), done, ahead, threads, room);
    for (std::uint32_t index = done;; ++index) {
        const gif::Frame* frame = reader.Get(index);
        if (frame == nullptr || !take(*frame)) {
            break;
        }
    }
    result.loop = reader.loop_rule();
    result.status = reader.status();
    result.message = status_sentence(reader.status(), reader.message());
    return result;
}

Survey survey(std::span<const std::uint8_t> data, const gif::Limits& limits,
              const FrameFound& found) {
    Survey result;
    gif::Decoder decoder(data, limits);
    if (gif::is_error(decoder.open())) {
        return result;
    }
    result.opened = true;
    result.screen = decoder.screen();
    gif::EncodedFrame frame;
    while (decoder.next_encoded_frame(frame)) {
        ++result.frames;
        if (found && !found({frame.info, 0, frame.palette.size()})) {
            break;
        }
    }
    result.loop = decoder.loop_rule();
    return result;
}

bool shows_something(const Inspection& inspection) {
    return inspection.opened && !inspection.frames.empty();
}

std::string status_sentence(gif::Status status, const std::string& message) {
    if (!message.empty()) {
        return message;
    }
    const char* text = gif::status_message(status);
    return text != nullptr ? text : "unknown status";
}

Inspection failed(gif::Status status, std::string message) {
    Inspection result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

std::uint16_t clamp16(std::uint32_t value) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 0xffff));
}

} // namespace frames
