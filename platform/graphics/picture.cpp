// TPicture: picks the graphic kind by the file's extension and holds the graphic loaded.
#include "platform/graphics/picture.h"

#include "platform/core/exception.h"
#include "platform/graphics/picture_kinds.h"

#include <QFileInfo>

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
    std::unique_ptr<TGraphic> graphic = zoetrel::MakeGraphic(extension, path);
    if (!graphic)
        throw EInvalidGraphic(
            QStringLiteral("Unknown picture file extension (.%1)").arg(extension));
    graphic->LoadFromFile(path);
    Replace(std::move(graphic), path);
}

int TPicture::Width() const {
    return graphic_ ? graphic_->Width() : 0;
}

int TPicture::Height() const {
    return graphic_ ? graphic_->Height() : 0;
}
