// WebPImage: animated WebP through the GIF player; a still WebP is a plain raster picture.
#include "platform/graphics/webp_image.h"

#include "platform/core/file_error.h"
#include "platform/core/file_names.h"
#include "platform/graphics/raster_graphic.h"
#include "platform/graphics/source_opening.h"
#include "platform/playback/webp_frame_source.h"

#include <QFile>

namespace zoetrel {

std::unique_ptr<FrameSource> WebPImage::OpenSource(const QString& path,
                                                   std::function<std::int64_t()> clock) {
    auto source =
        std::make_unique<WebPFrameSource>(NativePath(path), std::move(clock), PictureLimits());
    RaiseIfFailed(path, source->Failure());
    return source;
}

std::unique_ptr<TGraphic> MakeWebPGraphic(const QString& path) {
    // A still WebP is read like a bitmap. Anything else, a file too short to tell or one that
    // is no WebP at all included, goes to the animation reader, whose message says what it is.
    QFile file;
    OpenPictureFile(file, path); // a named pipe is refused here, never waited on
    const QByteArray head = file.read(21);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.constData());
    if (WebPKindOf({bytes, std::size_t(head.size())}) == WebPKind::still)
        return std::make_unique<RasterGraphic>(QByteArray("webp"));
    return std::make_unique<WebPImage>();
}

} // namespace zoetrel
