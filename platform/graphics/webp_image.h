// WebPImage: an animated WebP picture, played exactly as a GIF is.
#pragma once

#include "platform/graphics/gif_image.h"

#include <QString>
#include <memory>

namespace zoetrel {

/// Plays an animated WebP through the GIF player: the same deadline clock, Scale and Speed,
/// and the window treats it as the animated picture it is.
class WebPImage : public TGIFImage {
    Q_OBJECT
public:
    using TGIFImage::TGIFImage;

protected:
    std::unique_ptr<FrameSource> OpenSource(const QString& path,
                                            std::function<std::int64_t()> clock) override;
};

/// The graphic for a .webp file: a WebPImage for an animation, a still picture otherwise.
std::unique_ptr<TGraphic> MakeWebPGraphic(const QString& path);

} // namespace zoetrel
