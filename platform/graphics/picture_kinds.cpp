// The picture kinds the viewer opens, by the extension of their files.
#include "platform/graphics/picture_kinds.h"

#include "platform/graphics/apng_image.h"
#include "platform/graphics/avif_image.h"
#include "platform/graphics/gif_image.h"
#include "platform/graphics/raster_graphic.h"
#include "platform/graphics/webp_image.h"

#include <QStringList>
#include <functional>
#include <map>

namespace {

// Most kinds are known by the extension alone; a WebP or PNG file is animated or still.
using GraphicFactory = std::function<std::unique_ptr<TGraphic>(const QString& path)>;

std::unique_ptr<TGraphic> MakeRaster(const char* format) {
    return std::make_unique<zoetrel::RasterGraphic>(QByteArray(format));
}

// Metafiles (.wmf, .emf) have no renderer among Qt's plugins on our platforms, so no kind
// claims them and they fail as unknown.
const std::map<QString, GraphicFactory>& Kinds() {
    static const std::map<QString, GraphicFactory> kinds = {
        {QStringLiteral("gif"), [](const QString&) { return std::make_unique<TGIFImage>(); }},
        {QStringLiteral("avif"),
         [](const QString&) { return std::make_unique<zoetrel::AvifImage>(); }},
        {QStringLiteral("bmp"), [](const QString&) { return MakeRaster("bmp"); }},
        {QStringLiteral("ico"), [](const QString&) { return MakeRaster("ico"); }},
        {QStringLiteral("png"), zoetrel::MakePngGraphic},
        {QStringLiteral("tif"), [](const QString&) { return MakeRaster("tiff"); }},
        {QStringLiteral("tiff"), [](const QString&) { return MakeRaster("tiff"); }},
        {QStringLiteral("webp"), zoetrel::MakeWebPGraphic},
    };
    return kinds;
}

} // namespace

namespace zoetrel {

std::unique_ptr<TGraphic> MakeGraphic(const QString& extension, const QString& path) {
    const auto kind = Kinds().find(extension);
    if (kind == Kinds().end())
        return nullptr;
    return kind->second(path);
}

QString PicturePatterns() {
    QStringList patterns;
    for (const auto& kind : Kinds())
        patterns.append(QStringLiteral("*.") + kind.first);
    return patterns.join(QLatin1Char(';'));
}

bool IsPictureExtension(const QString& extension) {
    return Kinds().count(extension.toLower()) != 0;
}

} // namespace zoetrel
