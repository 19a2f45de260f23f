// ApngImage: animated PNG through the GIF player; a still PNG is a plain raster picture.
#include "platform/graphics/apng_image.h"

#include "platform/core/file_error.h"
#include "platform/core/file_names.h"
#include "platform/graphics/raster_graphic.h"
#include "platform/graphics/source_opening.h"
#include "platform/playback/apng_container.h"
#include "platform/playback/apng_frame_source.h"
#include "platform/playback/png_frame_decoder.h"

#include <QFile>

namespace zoetrel {

std::unique_ptr<FrameSource> ApngImage::OpenSource(const QString& path,
                                                   std::function<std::int64_t()> clock) {
    auto source =
        std::make_unique<ApngFrameSource>(NativePath(path), std::move(clock), PictureLimits());
    RaiseIfFailed(path, source->Failure());
    return source;
}

bool PlaysAnimatedPng() {
    return CanDecodePng();
}

std::unique_ptr<TGraphic> MakePngGraphic(const QString& path) {
    // The animation control chunk comes before the image data, after the header and what
    // colour chunks there are: the first 64 KiB hold it in any file made by a usual tool. A
    // still PNG, and any PNG where this build plays no animation, is read like a bitmap;
    // anything else, a file that is no PNG at all included, goes to the animation reader,
    // whose message says what it is.
    QFile file;
    OpenPictureFile(file, path); // a named pipe is refused here, never waited on
    const QByteArray head = file.read(64 * 1024);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.constData());
    const PngKind kind = PngKindOf({bytes, std::size_t(head.size())});
    if (kind == PngKind::still || (kind == PngKind::animated && !CanDecodePng()))
        return std::make_unique<RasterGraphic>(QByteArray("png"));
    return std::make_unique<ApngImage>();
}

} // namespace zoetrel
