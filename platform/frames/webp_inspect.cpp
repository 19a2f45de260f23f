// One pass over an animated WebP with libwebp's demuxer and animation decoder.
#include "platform/frames/webp_inspect.h"

#include <algorithm>
#include <cstring>
#include <webp/decode.h>
#include <webp/demux.h>

namespace frames {

namespace {

/// A frame's facts as the demuxer gives them; a WebP frame always decodes whole.
FrameSummary summary_of(const WebPIterator& frame) {
    FrameSummary summary;
    gif::FrameInfo& info = summary.info;
    // The demuxer numbers frames from 1, the summaries from 0.
    info.index = static_cast<std::uint32_t>(frame.frame_num - 1);
    info.left = clamp16(std::uint32_t(frame.x_offset));
    info.top = clamp16(std::uint32_t(frame.y_offset));
    info.width = clamp16(std::uint32_t(frame.width));
    info.height = clamp16(std::uint32_t(frame.height));
    const bool background = frame.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND;
    // These are GIF's own disposal codes, 2 for restoring the background and 1 for keeping the
    // frame, so a report can treat both kinds alike.
    info.disposal_raw = background ? 2 : 1;
    info.disposal = background ? gif::Disposal::background : gif::Disposal::keep;
    const auto duration = std::uint32_t(std::max(frame.duration, 0));
    info.delay_cs = clamp16(duration / 10);
    // Delays of 10 ms or less play as 100 ms, while 11 ms stays 11. The centisecond field just
    // above rounds down, so 45 ms gives 4 there and 45 here; duration_ms keeps the stored value,
    // with negatives taken as 0.
    info.delay_ms = duration <= 10 ? 100u : duration;
    summary.rows_decoded = info.height;
    summary.webp = true;
    summary.blend = frame.blend_method == WEBP_MUX_BLEND;
    summary.has_alpha = frame.has_alpha != 0;
    WebPBitstreamFeatures features;
    // `features` is filled only when the call succeeds, so the status is tested first. Format 2 is
    // libwebp's value for lossless.
    summary.lossless =
        WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features) == VP8_STATUS_OK &&
        features.format == 2;
    summary.duration_ms = duration;
    return summary;
}

} // namespace

// Bytes 4 to 7 hold the RIFF size, which is not checked. The length test comes first so that
// neither comparison reads past the end.
bool is_webp(std::span<const std::uint8_t> data) {
    return data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 &&
           std::memcmp(data.data() + 8, "WEBP", 4) == 0;
}

Survey survey_webp(std::span<const std::uint8_t> data, const gif::Limits& limits,
                   const FrameFound& found) {
    // WebPData only points at the caller's bytes, so `data` must stay alive as long as the demuxer
    // does.
    const WebPData webp{data.data(), data.size()};
    WebPDemuxer* demux = WebPDemux(&webp);
    Survey result;
    if (demux == nullptr) {
        return result;
    }
    result.opened = true;
    result.frames = std::min(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT), limits.max_frames);
    const bool animated = (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0;
    // A stored loop count of 0 means endless play.
    result.loop.plays = animated ? WebPDemuxGetI(demux, WEBP_FF_LOOP_COUNT) : 1;
    result.screen.canvas_width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    result.screen.canvas_height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    WebPIterator frame;
    // Without a callback the counts above are enough, and the frames are not walked.
    if (found && WebPDemuxGetFrame(demux, 1, &frame)) {
        std::uint32_t listed = 0;
        // The count is tested before the callback, so frames past the limit are never reported:
        // with 5 frames and a limit of 3, `found` sees three.
        while (++listed <= result.frames && found(summary_of(frame)) &&
               WebPDemuxNextFrame(&frame)) {
        }
        WebPDemuxReleaseIterator(&frame);
    }
    WebPDemuxDelete(demux);
    return result;
}

Inspection inspect_webp(std::span<const std::uint8_t> data, const gif::Limits& limits,
                        bool composite, const CanvasVisitor& visit) {
    const WebPData webp{data.data(), data.size()};
    WebPDemuxer* demux = WebPDemux(&webp);
    if (demux == nullptr) {
        return failed(gif::Status::not_a_gif,
                      "The WebP data is damaged or cut short, so nothing can be shown");
    }
    Inspection result;
    const std::uint32_t width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    const std::uint32_t count = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
    const bool animated = (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0;
    // WebP's loop count is the number of plays; a still picture plays once.
    result.loop.plays = animated ? WebPDemuxGetI(demux, WEBP_FF_LOOP_COUNT) : 1;
    result.screen.screen_width = clamp16(width);
    result.screen.screen_height = clamp16(height);
    result.screen.canvas_width = width;
    result.screen.canvas_height = height;
    // Frames beyond the frame limit are not read, as for GIFs.
    WebPIterator frame;
    if (WebPDemuxGetFrame(demux, 1, &frame)) {
        do {
            result.frames.push_back(summary_of(frame));
        } while (result.frames.size() < limits.max_frames && WebPDemuxNextFrame(&frame));
        // The iterator is released before the demuxer it reads from is deleted.
        WebPDemuxReleaseIterator(&frame);
    }
    WebPDemuxDelete(demux);
    result.opened = true;
    // libwebp keeps two canvases; ours for the frames' pictures is the third.
    const std::uint64_t pixels = std::uint64_t(width) * height;
    // Three canvases at 4 bytes a pixel make 12 bytes: 1000 × 1000 pixels need 12,000,000. The
    // product is taken in 64 bits so that large sides don't wrap.
    if (pixels > limits.max_canvas_pixels || pixels * 12 > limits.max_total_bytes) {
        result.status = gif::Status::limit_exceeded;
        result.message = gif::status_message(result.status);
        // `opened` stays true and the screen stays filled in, so the canvas size can still be
        // reported although no frame is.
        result.frames.clear();
        return result;
    }

    WebPAnimDecoderOptions options;
    // Sets libwebp's defaults, so it has to run before the colour mode is changed.
    WebPAnimDecoderOptionsInit(&options);
    // Not premultiplied: the frame files are written as plain RGBA.
    options.color_mode = MODE_BGRA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&webp, &options);
    gif::Compositor canvas;
    // The canvas is allocated only once the decoder exists. Either failure ends here, and
    // WebPAnimDecoderDelete accepts null.
    if (decoder == nullptr || gif::is_error(canvas.reset(width, height, limits))) {
        WebPAnimDecoderDelete(decoder);
        result.frames.clear();
        result.status = gif::Status::no_frames;
        result.message = gif::status_message(result.status);
        return result;
    }
    std::size_t decoded = 0;
    // Bounded by the list gathered above rather than by the decoder, so the frame limit holds here
    // too.
    while (decoded < result.frames.size()) {
        std::uint8_t* pixels_out = nullptr;
        int timestamp = 0;
        // `pixels_out` then points into the decoder's own buffer, which the next call overwrites,
        // hence the copy below.
        if (!WebPAnimDecoderGetNext(decoder, &pixels_out, &timestamp)) {
            // A failure on the first frame leaves nothing to show; a later one keeps the frames
            // already decoded.
            result.status = decoded == 0 ? gif::Status::no_frames : gif::Status::corrupt_lzw;
            result.message = "Frame " + std::to_string(decoded) +
                             " cannot be decoded, so only the frames before it can be shown";
            break;
        }
        std::memcpy(canvas.pixels(), pixels_out, std::size_t(pixels) * 4);
        if (composite) {
            result.composited_pixels += pixels;
            if (visit &&
                !visit(static_cast<std::uint32_t>(decoded), result.frames[decoded], canvas)) {
                // Counted before leaving, so the frame just visited stays in the result.
                ++decoded;
                break;
            }
        }
        ++decoded;
    }
    WebPAnimDecoderDelete(decoder);
    result.frames.resize(decoded);
    // A decoding error keeps its own status and message. Otherwise 500 frames under a limit of 300
    // give 300 summaries and limit_exceeded.
    if (count > limits.max_frames && result.status == gif::Status::ok) {
        result.status = gif::Status::limit_exceeded;
        result.message =
            "The file has more frames than are read (" + std::to_string(limits.max_frames) + ")";
    }
    return result;
}

} // namespace frames
