// TGraphic: a loaded picture of some kind.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>

class QPainter;

/// One picture of some kind (GIF, bitmap, icon, TIFF, ...).
class TGraphic : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /// Natural size in pixels; 0 when empty.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    /// Reads the file; raises EInvalidGraphic naming the file and the reason on failure.
    virtual void LoadFromFile(const QString& path) = 0;
    /// Draws the picture scaled into `target` (smooth).
    virtual void Draw(QPainter& painter, const QRectF& target) = 0;
    /// The control now draws the picture at another size.
    virtual void DrawSizeChanged() {}

signals:
    /// The picture's look changed (a new frame) in `area`, in its own pixels: repaint that.
    void changed(const QRect& area);
};
