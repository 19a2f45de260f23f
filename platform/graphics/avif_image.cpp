// AvifImage: an AVIF through the GIF player.
#include "platform/graphics/avif_image.h"

#include "platform/core/file_names.h"
#include "platform/graphics/source_opening.h"
#include "platform/playback/avif_frame_source.h"

namespace zoetrel {

// Builds the frame source that TGIFImage plays an AVIF from, and passes its failure to
// RaiseIfFailed with the path before the caller takes ownership of the source.
std::unique_ptr<FrameSource> AvifImage::OpenSource(const QString& path,
                                                   std::function<std::int64_t()> clock) {
    auto source =
        std::make_unique<AvifFrameSource>(NativePath(path), std::move(clock), PictureLimits());
    RaiseIfFailed(path, source->Failure());
    return source;
}

} // namespace zoetrel
