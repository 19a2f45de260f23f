// The frames of a picture the viewer's own frame source composites, in order.
#include "platform/frames/source_pass.h"

#include <algorithm>
#include <string>

namespace frames {

namespace {

// The frame files and exports take straight colours; the source's canvas is premultiplied.
void unpremultiply(const zoetrel::CanvasView& from, gif::Compositor& to) {
    // The output is written as one unbroken run of 32-bit pixels, so `to` must already have the
    // width and height of `from`; source rows are fetched one by one through Row().
    auto* out = reinterpret_cast<std::uint32_t*>(to.pixels());
    for (int y = 0; y < from.height; ++y) {
        const std::uint32_t* row = from.Row(y);
        for (int x = 0; x < from.width; ++x) {
            const std::uint32_t pixel = row[x], alpha = pixel >> 24;
            std::uint32_t straight = pixel;
            if (alpha != 0xff) {
                // Opaque pixels are copied as they are. At alpha 0 the channel loop never runs,
                // which avoids dividing by zero and leaves the pixel 0.
                straight = alpha << 24;
                for (int shift = 0; alpha != 0 && shift < 24; shift += 8) {
                    // Adding alpha / 2 rounds to nearest: channel 64 at alpha 128 gives (16320 +
                    // 64) / 128 = 128. The cap at 255 keeps a channel larger than its alpha from
                    // spilling into the next one.
                    straight |= std::min<std::uint32_t>(
                                    (((pixel >> shift) & 0xff) * 255 + alpha / 2) / alpha, 255)
                                << shift;
                }
            }
            *out++ = straight;
        }
    }
}

} // namespace

// The caller fills `result.frames` first: its length decides how many frames are asked for.
void compose_frames(zoetrel::PatchFrameSource& source, std::uint32_t width, std::uint32_t height,
                    const gif::Limits& limits, bool composite, const CanvasVisitor& visit,
                    Inspection& result) {
    gif::Compositor canvas;
    if (source.Failure() || gif::is_error(canvas.reset(width, height, limits))) {
        result.frames.clear();
        result.status = gif::Status::no_frames;
        result.message = source.Failure() ? "The file cannot be shown: " + source.Failure().detail
                                          : gif::status_message(result.status);
        return;
    }
    std::size_t decoded = 0;
    while (decoded < result.frames.size()) {
        source.ComposeTo(0, int(decoded));
        // The frame the source reports afterwards, not a return value, tells whether it got there.
        if (source.ComposedFrame() != int(decoded)) {
            result.status = gif::Status::corrupt_lzw;
            result.message = "Frame " + std::to_string(decoded + 1) +
                             " cannot be decoded, so only the frames before it can be shown";
            break;
        }
        if (composite) {
            unpremultiply(source.Canvas(), canvas);
            result.composited_pixels += std::uint64_t(width) * height;
            if (visit &&
                !visit(static_cast<std::uint32_t>(decoded), result.frames[decoded], canvas)) {
                // The frame the visitor stopped on was composed, so it counts and survives the
                // resize below.
                ++decoded;
                break;
            }
        }
        ++decoded;
    }
    result.frames.resize(decoded);
}

} // namespace frames
