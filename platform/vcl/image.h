// TImage: the picture control. Draws its TPicture, sizing itself to it while AutoSize is on.
#pragma once

#include "platform/graphics/picture.h"
#include "platform/vcl/control.h"

class TImage : public TControl {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    TPicture* Picture() const { return picture_; }

    bool AutoSize() const { return autoSize_; }
    /// While on, every picture change gives the control the picture's natural size (when both
    /// sides are above zero).
    void SetAutoSize(bool value);
    bool Center() const { return center_; }
    void SetCenter(bool value);
    bool Proportional() const { return proportional_; }
    void SetProportional(bool value);
    /// Stored only: pictures are always shown as soon as their first frame is read, which is
    /// what the window code asks for by setting this.
    bool IncrementalDisplay() const { return incrementalDisplay_; }
    void SetIncrementalDisplay(bool value) { incrementalDisplay_ = value; }

    /// Where the picture is drawn inside the control: natural size when it fits, otherwise (with
    /// Proportional) scaled down to fit with its aspect kept; centred when Center is on.
    QRectF PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The accessible description: the file's name and the picture's size.
    void Describe();
    void PictureChanged();
    void FrameChanged(const QRect& changed);
    /// Tells the graphic when the size it is drawn at changes.
    void NoteDrawSize();

    TPicture* picture_;
    bool autoSize_ = false;
    bool center_ = false;
    bool proportional_ = false;
    bool incrementalDisplay_ = false;
    QSize drawSize_; ///< the size the graphic was last told it is drawn at
};
