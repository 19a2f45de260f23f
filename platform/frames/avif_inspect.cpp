// One pass over an AVIF: its facts as libavif parses them, its frames composited by the
// viewer's own frame source, as the viewer plays them.
#include "platform/frames/avif_inspect.h"

#include "platform/frames/source_pass.h"
#include "platform/playback/avif_frame_source.h"

#include <avif/avif.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace frames {

namespace {

// Takes an AVIF's facts from libavif's container parse and leaves the pixels to the viewer's frame
// source. parse() gives a decoder or an error text, and summaries() turns the decoder's timings
// into one record a frame. survey_avif() hands those records to a callback, while inspect_avif()
// keeps them and then runs compose_frames() over a source with its own copy of the file. The
// decoder reads the caller's bytes in place, so they must outlive the Parsed. Its error must be
// found empty before the decoder is used.
struct Parsed {
    std::unique_ptr<avifDecoder, decltype(&avifDecoderDestroy)> decoder{nullptr,
                                                                        avifDecoderDestroy};
    std::string error;
};

// The container parsed, nothing decoded.
Parsed parse(std::span<const std::uint8_t> data, const gif::Limits& limits) {
    Parsed parsed;
    parsed.decoder.reset(avifDecoderCreate());
    avifDecoder* decoder = parsed.decoder.get();
    if (decoder == nullptr) {
        parsed.error = "there is not enough memory to read it";
        return parsed;
    }
    // The stricter of the caller's limit and the viewer's own applies. It has to be set before the
    // parse, which is where libavif checks it.
    decoder->imageCountLimit = std::min(limits.max_frames, zoetrel::kMaxAvifFrames);
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    avifResult result = avifDecoderSetIOMemory(decoder, data.data(), data.size());
    // Parsing needs the input set, so a failure there skips the parse, and the one check below
    // reports either failure.
    if (result == AVIF_RESULT_OK) {
        result = avifDecoderParse(decoder);
    }
    // The order of the tests matters: the image's size is looked at only after a successful parse
    // that found at least one picture.
    if (result != AVIF_RESULT_OK) {
        parsed.error = std::string("libavif cannot read it (") + avifResultToString(result) + ")";
    } else if (decoder->imageCount <= 0 || decoder->image->width == 0 ||
               decoder->image->height == 0) {
        parsed.error = "it holds no picture";
    }
    return parsed;
}

// Each frame's facts: the whole canvas, replaced; the delay as stored, rounded to milliseconds.
std::vector<FrameSummary> summaries(avifDecoder* decoder) {
    std::vector<FrameSummary> frames;
    for (int index = 0; index < decoder->imageCount; ++index) {
        avifImageTiming timing{};
        // A timing that cannot be read ends the list but keeps the frames before it, so the list
        // may be shorter than imageCount.
        if (avifDecoderNthImageTiming(decoder, std::uint32_t(index), &timing) != AVIF_RESULT_OK) {
            break;
        }
        // libavif gives seconds as a double: 0.0417 becomes 42 ms. Infinity and NaN become 0, and
        // the clamp comes before the conversion because converting a double outside the integer's
        // range is undefined.
        const double ms = std::isfinite(timing.duration) ? std::round(timing.duration * 1000) : 0;
        const auto stored = std::uint32_t(std::clamp(ms, 0.0, double(UINT32_MAX)));
        FrameSummary summary;
        gif::FrameInfo& info = summary.info;
        info.index = std::uint32_t(index);
        info.width = clamp16(decoder->image->width);
        info.height = clamp16(decoder->image->height);
        info.disposal = gif::Disposal::keep; // the next frame replaces it whole
        info.delay_cs = clamp16(stored / 10);
        // The 42 ms frame gets delay_cs 4 and delay_ms 42; one stored as 10 ms or less gets
        // delay_ms 100, with duration_ms left as stored.
        info.delay_ms = stored <= 10 ? 100u : stored;
        summary.rows_decoded = info.height;
        summary.webp = true; // described as a WebP frame is: blend, alpha, delay in ms
        summary.avif = true;
        // libavif reports alpha for the file as a whole, so each frame gets the same answer.
        summary.has_alpha = decoder->alphaPresent == AVIF_TRUE;
        summary.duration_ms = stored;
        frames.push_back(summary);
    }
    return frames;
}

} // namespace

Survey survey_avif(std::span<const std::uint8_t> data, const gif::Limits& limits,
                   const FrameFound& found) {
    const Parsed parsed = parse(data, limits);
    Survey result;
    if (!parsed.error.empty()) {
        return result;
    }
    const std::vector<FrameSummary> frames = summaries(parsed.decoder.get());
    result.opened = true;
    // Counted from the records, not from imageCount, so the count matches what the callback can
    // receive.
    result.frames = std::uint32_t(frames.size());
    // An image sequence loops, as the viewer plays it; a still picture shows once.
    result.loop.plays = frames.size() == 1 ? 1 : 0;
    result.screen.canvas_width = parsed.decoder->image->width;
    result.screen.canvas_height = parsed.decoder->image->height;
    for (const FrameSummary& frame : frames) {
        // A callback returning false stops the reporting only; the count, loop and canvas are
        // already filled in.
        if (found && !found(frame)) {
            break;
        }
    }
    return result;
}

Inspection inspect_avif(std::span<const std::uint8_t> data, const gif::Limits& limits,
                        bool composite, const CanvasVisitor& visit) {
    const Parsed parsed = parse(data, limits);
    if (!parsed.error.empty()) {
        return failed(gif::Status::not_a_gif, "The file cannot be shown: " + parsed.error);
    }
    Inspection result;
    result.opened = true;
    const std::uint32_t width = parsed.decoder->image->width;
    const std::uint32_t height = parsed.decoder->image->height;
    result.frames = summaries(parsed.decoder.get());
    // The same rule as in survey_avif(), so both give one play count for a file: 1 for a single
    // frame, 0 otherwise.
    result.loop.plays = result.frames.size() == 1 ? 1 : 0;
    result.screen.screen_width = clamp16(width);
    result.screen.screen_height = clamp16(height);
    result.screen.canvas_width = width;
    result.screen.canvas_height = height;
    // The source is built from a copy of the file, apart from the decoder parsed above, which
    // serves only for the facts.
    zoetrel::AvifFrameSource source(
        std::vector<std::uint8_t>(data.begin(), data.end()), [] { return std::int64_t{0}; },
        limits);
    compose_frames(source, width, height, limits, composite, visit, result);
    return result;
}

} // namespace frames
