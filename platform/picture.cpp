// TPicture: picks the graphic kind by the file's extension and holds the graphic loaded.
#include "platform/picture.h"

#include "platform/exception.h"
#include "platform/gif_image.h"
#include "platform/raster_graphic.h"
#include "platform/webp_image.h"

#include <QFileInfo>
#include <functional>
#include <map>

namespace {

// Most kinds are known by the extension alone; a WebP file is animated or still.
using GraphicFactory = std::function<std::unique_ptr<TGraphic>(const QString& path)>;

std::unique_ptr<TGraphic> MakeRaster(const char* format) {
    return std::make_unique<TRasterGraphic>(QByteArray(format));
}

// Metafiles (.wmf, .emf) have no renderer among Qt's plugins on our platforms, so no kind
// claims them and they fail as unknown.
const std::map<QString, GraphicFactory>& Kinds() {
    static const std::map<QString, GraphicFactory> kinds = {
        {QStringLiteral("gif"), [](const QString&) { return std::make_unique<TGIFImage>(); }},
        {QStringLiteral("bmp"), [](const QString&) { return MakeRaster("bmp"); }},
        {QStringLiteral("ico"), [](const QString&) { return MakeRaster("ico"); }},
        {QStringLiteral("tif"), [](const QString&) { return MakeRaster("tiff"); }},
        {QStringLiteral("tiff"), [](const QString&) { return MakeRaster("tiff"); }},
        {QStringLiteral("webp"), zoetrel::MakeWebPGraphic},
    };
    return kinds;
}

} // namespace

TPicture::~TPicture() = default;

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
    Replace(std::move(graphic), QString());
}

void TPicture::Replace(std::unique_ptr<TGraphic> graphic, const QString& fileName) {
    // The old graphic goes only after the new one is in place, so nothing observes a picture
    // that points at a destroyed graphic.
    std::unique_ptr<TGraphic> old = std::move(graphic_);
    graphic_ = std::move(graphic);
    if (old)
        old->disconnect(this);
    if (graphic_)
        connect(graphic_.get(), &TGraphic::changed, this, &TPicture::frameChanged);
    old.reset();
    fileName_ = graphic_ ? fileName : QString();
    emit changed();
}

void TPicture::LoadFromFile(const QString& path) {
    const QString extension = QFileInfo(path).suffix().toLower();
    const auto kind = Kinds().find(extension);
    if (kind == Kinds().end())
        throw EInvalidGraphic(
            QStringLiteral("Unknown picture file extension (.%1)").arg(extension));
    std::unique_ptr<TGraphic> graphic = kind->second(path);
    graphic->LoadFromFile(path);
    Replace(std::move(graphic), path);
}

int TPicture::Width() const {
    return graphic_ ? graphic_->Width() : 0;
}

int TPicture::Height() const {
    return graphic_ ? graphic_->Height() : 0;
}
