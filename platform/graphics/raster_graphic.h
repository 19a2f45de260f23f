// RasterGraphic: a still picture (bitmap, icon, TIFF) read through Qt's image readers.
#pragma once

#include "platform/graphics/graphic.h"

#include <QByteArray>
#include <QImage>

namespace zoetrel {

/// A still picture of one of Qt's raster formats; the format is named, not guessed.
class RasterGraphic : public TGraphic {
    Q_OBJECT
public:
    /// `format` is the Qt image format name the file must be in ("bmp", "ico", "tiff").
    explicit RasterGraphic(QByteArray format, QObject* parent = nullptr);

    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    void LoadFromFile(const QString& path) override;
    void Draw(QPainter& painter, const QRectF& target) override;

    const QImage& Image() const { return image_; }

private:
    QByteArray format_;
    QImage image_;
};

} // namespace zoetrel
