// TPicture: the container that picks a picture's kind from the file's extension and holds the
// graphic loaded.
#pragma once

#include "platform/graphics/graphic.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <memory>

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
