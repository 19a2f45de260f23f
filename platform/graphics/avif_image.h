// AvifImage: an AVIF picture or image sequence, played exactly as a GIF is.
#pragma once

#include "platform/graphics/gif_image.h"

#include <QString>
#include <memory>

namespace zoetrel {

/// Plays an AVIF through the GIF player: a sequence with its own durations, a still picture
/// as its one frame, with the same Scale and Speed.
class AvifImage : public TGIFImage {
    Q_OBJECT
public:
    using TGIFImage::TGIFImage;

protected:
    std::unique_ptr<FrameSource> OpenSource(const QString& path,
                                            std::function<std::int64_t()> clock) override;
};

} // namespace zoetrel
