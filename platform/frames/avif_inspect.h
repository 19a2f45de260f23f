// One pass over an AVIF with the viewer's own frame source, its facts read by libavif.
#pragma once

#include "platform/frames/inspect.h"

namespace frames {

/// True when `data` starts as an AVIF file: an ISO media file whose type box names an AVIF brand.
bool is_avif(std::span<const std::uint8_t> data);

/// As survey(), for an AVIF: the frame count and sizes its container gives, and each frame's
/// facts, before any frame is decoded.
Survey survey_avif(std::span<const std::uint8_t> data, const gif::Limits& limits,
                   const FrameFound& found = {});

/// As inspect(), for an AVIF: every frame covers the canvas and replaces it, and frames are
/// composited whether or not `composite` is set (decoding is compositing there). A build without
/// libavif says it cannot read it.
Inspection inspect_avif(std::span<const std::uint8_t> data, const gif::Limits& limits,
                        bool composite, const CanvasVisitor& visit = {});

} // namespace frames
