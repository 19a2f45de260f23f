// ApngImage: an animated PNG picture, played exactly as a GIF is.
#pragma once

#include "platform/graphics/gif_image.h"

#include <QString>
#include <memory>

namespace zoetrel {

/// Plays an animated PNG through the GIF player: the same deadline clock, Scale and Speed,
/// and the window treats it as the animated picture it is.
class ApngImage : public TGIFImage {
    Q_OBJECT
public:
    using TGIFImage::TGIFImage;

protected:
    std::unique_ptr<FrameSource> OpenSource(const QString& path,
                                            std::function<std::int64_t()> clock) override;
};

/// True when this build plays animated PNG (it has libpng); without, every PNG is a still
/// picture of its default image.
bool PlaysAnimatedPng();

/// The graphic for a .png file: an ApngImage for an animation, a still picture otherwise.
std::unique_ptr<TGraphic> MakePngGraphic(const QString& path);

} // namespace zoetrel
