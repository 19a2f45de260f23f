// The encoder of one format behind AnimationExporter: it takes packed straight pixels.
#pragma once

#include "platform/export/export_types.h"

#include <memory>
#include <span>
#include <string>

namespace zoetrel {

class FrameEncoder {
public:
    virtual ~FrameEncoder() = default;
    /// `pixels`: width × height straight 0xAARRGGBB words, every fully transparent one 0.
    /// `number`: the frame's number from 1, for errors.
    virtual ExportError Add(std::span<const std::uint32_t> pixels, std::uint32_t delayMs,
                            std::size_t number) = 0;
    /// Ends the animation; `bytes` stay valid while the encoder lives.
    virtual ExportError Finish(std::span<const std::uint8_t>& bytes) = 0;
};

std::unique_ptr<FrameEncoder> MakeWebPEncoder(const ExportSettings& settings);
std::unique_ptr<FrameEncoder> MakeGifEncoder(const ExportSettings& settings);

} // namespace zoetrel
