// TGraphic and TPicture: a loaded picture of some kind, and the container that picks the kind
// from the file's extension.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <memory>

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

/// Holds at most one graphic and owns it.
class TPicture : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TPicture() override;

    /// The graphic held, or nullptr when empty.
    TGraphic* Graphic() const { return graphic_.get(); }
    /// Replaces the graphic (taking ownership); nullptr empties the picture. Reports a change.
    void SetGraphic(std::unique_ptr<TGraphic> graphic);
    /// Creates the graphic kind registered for the file's extension (lower case) and reads the
    /// file into it; on success it replaces the previous graphic and reports a change. Raises
    /// "Unknown picture file extension (.ext)" or the graphic's error, keeping the old graphic.
    void LoadFromFile(const QString& path);

    int Width() const;
    int Height() const;
    /// Path of the file the graphic was read from; "" when empty or set by the program.
    QString FileName() const { return fileName_; }

signals:
    /// A new graphic (or none) was set.
    void changed();
    /// The graphic's look changed (a new frame of an animation) in `area`, in its own pixels.
    void frameChanged(const QRect& area);

private:
    void Replace(std::unique_ptr<TGraphic> graphic, const QString& fileName);

    std::unique_ptr<TGraphic> graphic_;
    QString fileName_;
};
