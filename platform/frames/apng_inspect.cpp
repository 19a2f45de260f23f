// One pass over an animated PNG: the chunks read by the viewer's own reader, the frames
// composited by its frame source, as the viewer plays them.
#include "platform/frames/apng_inspect.h"

#include "platform/playback/apng_container.h"
#include "platform/playback/apng_frame_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace frames {

namespace {

// Whether the picture's colour type or a tRNS chunk gives it transparency.
bool has_alpha(const zoetrel::ApngLayout& layout) {
    const std::uint8_t colour_type = layout.header[9];
    if (colour_type == 4 || colour_type == 6) {
        return true;
    }
    return std::any_of(layout.shared.begin(), layout.shared.end(), [](const auto& chunk) {
        return std::memcmp(chunk.data() + 4, "tRNS", 4) == 0;
    });
}

// The frame files and exports take straight colours; the source's canvas is premultiplied.
void unpremultiply(const zoetrel::CanvasView& from, gif::Compositor& to) {
    auto* out = reinterpret_cast<std::uint32_t*>(to.pixels());
    for (int y = 0; y < from.height; ++y) {
        const std::uint32_t* row = from.Row(y);
        for (int x = 0; x < from.width; ++x) {
            const std::uint32_t pixel = row[x], alpha = pixel >> 24;
            std::uint32_t straight = pixel;
            if (alpha != 0xff) {
                straight = alpha << 24;
                for (int shift = 0; alpha != 0 && shift < 24; shift += 8) {
                    straight |= std::min<std::uint32_t>(
                                    (((pixel >> shift) & 0xff) * 255 + alpha / 2) / alpha, 255)
                                << shift;
                }
            }
            *out++ = straight;
        }
    }
}

// A frame's facts as its control chunk gives them; a PNG frame always decodes whole, losslessly.
FrameSummary summary_of(const zoetrel::ApngFrame& frame, std::uint32_t index, bool alpha) {
    FrameSummary summary;
    gif::FrameInfo& info = summary.info;
    info.index = index;
    const zoetrel::Rect& rect = frame.layout.rect;
    info.left = clamp16(std::uint32_t(rect.x));
    info.top = clamp16(std::uint32_t(rect.y));
    info.width = clamp16(std::uint32_t(rect.width));
    info.height = clamp16(std::uint32_t(rect.height));
    info.disposal_raw = frame.storedDispose;
    info.disposal = frame.storedDispose == 1   ? gif::Disposal::background
                    : frame.storedDispose == 2 ? gif::Disposal::previous
                                               : gif::Disposal::keep;
    const std::uint32_t stored = frame.StoredMs();
    info.delay_cs = clamp16(stored / 10);
    info.delay_ms = stored <= 10 ? 100u : stored;
    summary.rows_decoded = info.height;
    summary.webp = true; // described as a WebP frame is: blend, alpha, delay in ms
    summary.apng = true;
    summary.blend = frame.storedBlend == 1;
    summary.has_alpha = alpha;
    summary.lossless = true;
    summary.duration_ms = stored;
    return summary;
}

} // namespace

bool is_png(std::span<const std::uint8_t> data) {
    return zoetrel::PngKindOf(data) != zoetrel::PngKind::none;
}

Survey survey_apng(std::span<const std::uint8_t> data, const gif::Limits& limits,
                   const FrameFound& found) {
    const zoetrel::ApngLayout layout = zoetrel::ReadApngLayout(data, limits);
    Survey result;
    if (!layout.error.empty()) {
        return result;
    }
    result.opened = true;
    result.frames = std::uint32_t(layout.frames.size());
    result.loop.plays = layout.plays;
    result.screen.canvas_width = layout.width;
    result.screen.canvas_height = layout.height;
    const bool alpha = has_alpha(layout);
    for (std::uint32_t index = 0; found && index < result.frames; ++index) {
        if (!found(summary_of(layout.frames[index], index, alpha))) {
            break;
        }
    }
    return result;
}

Inspection inspect_apng(std::span<const std::uint8_t> data, const gif::Limits& limits,
                        bool composite, const CanvasVisitor& visit) {
    const zoetrel::ApngLayout layout = zoetrel::ReadApngLayout(data, limits);
    if (!layout.error.empty()) {
        return failed(gif::Status::not_a_gif, "The file cannot be shown: " + layout.error);
    }
    Inspection result;
    result.opened = true;
    result.loop.plays = layout.plays;
    result.screen.screen_width = clamp16(layout.width);
    result.screen.screen_height = clamp16(layout.height);
    result.screen.canvas_width = layout.width;
    result.screen.canvas_height = layout.height;
    const bool alpha = has_alpha(layout);
    for (const zoetrel::ApngFrame& frame : layout.frames) {
        result.frames.push_back(summary_of(frame, std::uint32_t(result.frames.size()), alpha));
    }
    if (!layout.damage.empty()) {
        result.status = gif::Status::truncated;
        result.message = "The file is damaged (" + layout.damage +
                         "), so only the frames before the damage can be shown";
    }

    zoetrel::ApngFrameSource source(
        std::vector<std::uint8_t>(data.begin(), data.end()), [] { return std::int64_t{0}; },
        limits);
    gif::Compositor canvas;
    if (source.Failure() || gif::is_error(canvas.reset(layout.width, layout.height, limits))) {
        result.frames.clear();
        result.status = gif::Status::no_frames;
        result.message = source.Failure() ? "The file cannot be shown: " + source.Failure().detail
                                          : gif::status_message(result.status);
        return result;
    }
    std::size_t decoded = 0;
    while (decoded < result.frames.size()) {
        source.ComposeTo(0, int(decoded));
        if (source.ComposedFrame() != int(decoded)) {
            result.status = gif::Status::corrupt_lzw;
            result.message = "Frame " + std::to_string(decoded + 1) +
                             " cannot be decoded, so only the frames before it can be shown";
            break;
        }
        const std::uint64_t pixels = std::uint64_t(layout.width) * layout.height;
        if (composite) {
            unpremultiply(source.Canvas(), canvas);
            result.composited_pixels += pixels;
            if (visit &&
                !visit(static_cast<std::uint32_t>(decoded), result.frames[decoded], canvas)) {
                ++decoded;
                break;
            }
        }
        ++decoded;
    }
    result.frames.resize(decoded);
    return result;
}

} // namespace frames
