// FrameOverlay: a short caption over a picture, in its corner, inside a scroll box's visible area.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class TImage;
class TScrollBox;

namespace zoetrel {

/// Light text on a translucent dark plate, so it reads on any colours; not part of the
/// picture. It sits in the top-left corner of the picture's visible part, or of the box's
/// visible area when that part is too small to hold it. It lives beside the box's client area,
/// never over the scroll bars, and follows the picture as it scrolls. Mouse clicks pass
/// through to the picture.
class FrameOverlay : public QWidget {
    Q_OBJECT
public:
    FrameOverlay(TScrollBox* box, TImage* picture);

    /// Shows `text`; `forMs` above 0 hides it again after that long, 0 keeps it shown.
    void ShowText(const QString& text, int forMs);
    /// Changes the text shown, if shown.
    void SetText(const QString& text);
    QString Text() const { return text_; }
    void Hide() { hide(); }
    bool Visible() const { return isVisible(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();

    QPointer<QWidget>
        picture_; ///< as a plain widget: it may be mid-destruction when its events come
    QWidget* clientArea_;
    QString text_;
    QTimer hideTimer_;
};

} // namespace zoetrel
