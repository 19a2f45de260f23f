// RasterGraphic: still pictures through QImageReader, with the file named in every error.
#include "platform/graphics/raster_graphic.h"

#include "platform/core/exception.h"
#include "platform/core/file_error.h"
#include "platform/core/file_names.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace zoetrel {

RasterGraphic::RasterGraphic(QByteArray format, QObject* parent)
    : TGraphic(parent), format_(std::move(format)) {}

void RasterGraphic::LoadFromFile(const QString& path) {
    QFile file;
    OpenPictureFile(file, path); // never waits on a named pipe or a device

    // The extension chose the kind; a file that is not really of that kind is invalid rather
    // than silently read as something else.
    QImageReader reader(&file, format_);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw EInvalidGraphic(InvalidPictureMessage(path, reader.errorString()));
    image_ = std::move(image);
    emit changed(QRect(0, 0, Width(), Height()));
}

void RasterGraphic::Draw(QPainter& painter, const QRectF& target) {
    if (!image_.isNull())
        painter.drawImage(target, image_);
}

} // namespace zoetrel
