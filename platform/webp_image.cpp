// TWebPImage: animated WebP through the GIF player; a still WebP is a plain raster picture.
#include "platform/webp_image.h"

#include "platform/file_error.h"
#include "platform/raster_graphic.h"
#include "platform/webp_frame_source.h"

#include <QFile>

std::unique_ptr<zoetrel::FrameSource> TWebPImage::OpenSource(const QString& path,
                                                             std::function<std::int64_t()> clock) {
    return std::make_unique<zoetrel::WebPFrameSource>(path, std::move(clock));
}

namespace zoetrel {

std::unique_ptr<TGraphic> MakeWebPGraphic(const QString& path) {
    // A still WebP is read like a bitmap. Anything else, a file too short to tell or one that
    // is no WebP at all included, goes to the animation reader, whose message says what it is.
    QFile file;
    OpenPictureFile(file, path); // a named pipe is refused here, never waited on
    const QByteArray head = file.read(16);
    const QByteArray first = head.mid(12, 4);
    const bool still =
        head.startsWith("RIFF") && head.mid(8, 4) == "WEBP" &&
        (first == "VP8 " || first == "VP8L" || (first == "VP8X" && !IsAnimatedWebP(path)));
    if (still)
        return std::make_unique<TRasterGraphic>(QByteArray("webp"));
    return std::make_unique<TWebPImage>();
}

} // namespace zoetrel
