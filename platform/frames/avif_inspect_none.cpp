// This build has no libavif: an AVIF file is recognised and refused with a message.
#include "platform/frames/avif_inspect.h"

namespace frames {

Survey survey_avif(std::span<const std::uint8_t>, const gif::Limits&, const FrameFound&) {
    return {};
}

Inspection inspect_avif(std::span<const std::uint8_t>, const gif::Limits&, bool,
                        const CanvasVisitor&) {
    return failed(gif::Status::not_a_gif,
                  "The file cannot be shown: this build of the viewer reads no AVIF picture");
}

} // namespace frames
