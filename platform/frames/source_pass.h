// The frames of a picture the viewer's own frame source composites (APNG, AVIF), in order.
#pragma once

#include "platform/frames/inspect.h"
#include "platform/playback/patch_frame_source.h"

namespace frames {

/// Composites `result.frames` through `source` as the viewer plays them, telling `visit` each
/// canvas in straight colours when `composite` is set; frames past one that does not decode are
/// dropped with a message. `width` × `height` is the source's canvas.
void compose_frames(zoetrel::PatchFrameSource& source, std::uint32_t width, std::uint32_t height,
                    const gif::Limits& limits, bool composite, const CanvasVisitor& visit,
                    Inspection& result);

} // namespace frames
