// One pass over an animated WebP with libwebp: every frame decoded and composited by its rules.
#pragma once

#include "platform/frames/inspect.h"

namespace frames {

/// True when `data` starts as a WebP file (RIFF ... WEBP).
bool is_webp(std::span<const std::uint8_t> data);

/// As survey(), for a WebP: the frame count and loop count its header and chunks give, and each
/// frame's facts.
Survey survey_webp(std::span<const std::uint8_t> data, const gif::Limits& limits,
                   const FrameFound& found = {});

/// As inspect(), for a WebP: the screen and the canvas are its canvas, each frame's disposal is
/// keep or background, and frames are composited by libwebp whether or not `composite` is set
/// (decoding is compositing there). A canvas beyond `limits` is not decoded.
Inspection inspect_webp(std::span<const std::uint8_t> data, const gif::Limits& limits,
                        bool composite, const CanvasVisitor& visit = {});

} // namespace frames
