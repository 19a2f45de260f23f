// One pass over an animated PNG with the viewer's own APNG reader and frame source.
#pragma once

#include "platform/frames/inspect.h"

namespace frames {

/// True when `data` starts as a PNG file.
bool is_png(std::span<const std::uint8_t> data);

/// As survey(), for a PNG: the frame count and play count its chunks give, and each frame's
/// facts.
Survey survey_apng(std::span<const std::uint8_t> data, const gif::Limits& limits,
                   const FrameFound& found = {});

/// As inspect(), for an animated PNG: the screen and the canvas are its canvas, each frame's
/// disposal is keep, background or previous, its blend source or over, and frames are
/// composited whether or not `composite` is set (decoding is compositing there).
Inspection inspect_apng(std::span<const std::uint8_t> data, const gif::Limits& limits,
                        bool composite, const CanvasVisitor& visit = {});

} // namespace frames
