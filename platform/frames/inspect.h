// One pass over a GIF with the engine: every frame decoded, optionally composited.
#pragma once

#include "gif/gif.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace frames {

/// What the report needs to know of one frame beyond its stored description.
struct FrameSummary {
    gif::FrameInfo info;
    std::uint32_t rows_decoded = 0;
    std::size_t palette_size = 0;
    bool webp = false;      ///< a WebP (or APNG) frame: no palette or transparency index, these
    bool apng = false;      ///< an APNG frame: disposal_raw is its dispose_op
    bool avif = false;      ///< an AVIF frame: AV1, lossless or not unknown
    bool blend = false;     ///< WebP: blended over the canvas rather than replacing its area
    bool has_alpha = false; ///< WebP: the frame has an alpha channel
    bool lossless = false;  ///< WebP: the frame's bitstream is VP8L
    std::uint32_t duration_ms = 0; ///< WebP: the delay as stored
};

struct Inspection {
    bool opened = false; ///< false: the header could not be read, nothing else is valid
    gif::ScreenInfo screen;
    gif::LoopRule loop;
    std::vector<FrameSummary> frames;
    std::uint64_t composited_pixels = 0; ///< canvas pixels of every frame composited
    gif::Status status = gif::Status::ok;
    std::string message; ///< the engine's sentence about status
};

/// Called with each composited canvas and its frame, in frame order; returning false stops the
/// pass.
using CanvasVisitor = std::function<bool(std::uint32_t index, const FrameSummary& frame,
                                         const gif::Compositor& canvas)>;

/// What a file holds before its frames are decoded: enough to check a range of frames and to
/// give an export its loop rule.
struct Survey {
    bool opened = false;
    std::uint32_t frames = 0; ///< frames found, within the limits
    gif::LoopRule loop;       ///< the rule after the last looping extension
    gif::ScreenInfo screen;   ///< the canvas, as inspect() gives it
};

/// Told each frame as it is found, before any is decoded: its description, palette size and (for
/// a WebP) its own facts; rows_decoded is 0. Returning false stops the survey.
using FrameFound = std::function<bool(const FrameSummary& frame)>;

/// Parses every frame of a GIF without decoding its pixels.
Survey survey(std::span<const std::uint8_t> data, const gif::Limits& limits,
              const FrameFound& found = {});

/// Opens `data`, decodes every frame and, when `composite` is set, draws each onto the canvas
/// and passes it to `visit` (when given). With `threads` above 1, later frames decode on that
/// many threads while this one composites in order; otherwise one frame is kept at a time.
Inspection inspect(std::span<const std::uint8_t> data, const gif::Limits& limits, bool composite,
                   const CanvasVisitor& visit = {}, unsigned threads = 1);

/// A pass that ended with `status` before it described the file, saying `message`.
Inspection failed(gif::Status status, std::string message);

/// `value` in a GIF's 16-bit field: 0xffff when larger (other kinds' sizes and times).
std::uint16_t clamp16(std::uint32_t value);

/// True when the file shows at least one frame.
bool shows_something(const Inspection& inspection);

/// The engine's sentence for the inspection's status, or its short message when it gave none.
std::string status_sentence(gif::Status status, const std::string& message);

} // namespace frames
