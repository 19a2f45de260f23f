// One pass over an animated PNG: the chunks read by the viewer's own reader, the frames
// composited by its frame source, as the viewer plays them.
#include "platform/frames/apng_inspect.h"

#include "platform/frames/source_pass.h"

#include "platform/playback/apng_container.h"
#include "platform/playback/apng_frame_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace frames {

namespace {

// Whether the picture's colour type or a tRNS chunk gives it transparency.
bool has_alpha(const zoetrel::ApngLayout& layout) {
    // Byte 9 of a PNG header, after width, height and bit depth, is the colour type; 4 is grey
    // with alpha and 6 is RGB with alpha.
    const std::uint8_t colour_type = layout.header[9];
    if (colour_type == 4 || colour_type == 6) {
        return true;
    }
    // Each shared chunk starts with its four-byte length, so the type name is compared from offset
    // 4.
    return std::any_of(layout.shared.begin(), layout.shared.end(), [](const auto& chunk) {
        return std::memcmp(chunk.data() + 4, "tRNS", 4) == 0;
    });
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
    // Stored values other than 1 and 2 count as keep; disposal_raw still holds the number as the
    // file gives it.
    info.disposal = frame.storedDispose == 1   ? gif::Disposal::background
                    : frame.storedDispose == 2 ? gif::Disposal::previous
                                               : gif::Disposal::keep;
    const std::uint32_t stored = frame.StoredMs();
    // Whole centiseconds, rounded down: 45 ms gives delay_cs 4 and delay_ms 45. A stored delay of
    // 10 ms or less gives delay_ms 100, while duration_ms keeps the stored value.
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
    // An unreadable file returns before opened is set, and the survey carries no reason;
    // inspect_apng() is the one that reports it.
    if (!layout.error.empty()) {
        return result;
    }
    result.opened = true;
    result.frames = std::uint32_t(layout.frames.size());
    result.loop.plays = layout.plays;
    result.screen.canvas_width = layout.width;
    result.screen.canvas_height = layout.height;
    const bool alpha = has_alpha(layout);
    // Without a callback the loop does not run at all. A callback that returns false ends the
    // reporting, but the frame count is already set and stays that of the whole layout.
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
    // An error leaves nothing to show and ends here, whereas damage, handled further down, keeps
    // the frames that were read. The status is not_a_gif although the file is a PNG; the message
    // carries the actual reason.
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
        // The size is read before the new entry is added, so the indices run 0, 1, 2 in step with
        // the positions in result.frames.
        result.frames.push_back(summary_of(frame, std::uint32_t(result.frames.size()), alpha));
    }
    // Set before compose_frames() is given the result, so the composing pass starts from a result
    // already marked truncated.
    if (!layout.damage.empty()) {
        result.status = gif::Status::truncated;
        result.message = "The file is damaged (" + layout.damage +
                         "), so only the frames before the damage can be shown";
    }

    // The source takes a vector of its own, so the bytes are copied out of the caller's span. It
    // is built from the raw file, not from the layout read above.
    zoetrel::ApngFrameSource source(
        std::vector<std::uint8_t>(data.begin(), data.end()), [] { return std::int64_t{0}; },
        limits);
    compose_frames(source, layout.width, layout.height, limits, composite, visit, result);
    return result;
}

} // namespace frames
