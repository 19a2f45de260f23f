// FrameOverlay: a short caption over a picture, in its corner, inside a scroll box's visible area.
#include "platform/vcl/frame_overlay.h"

#include "platform/vcl/image.h"
#include "platform/vcl/scrollbox.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace zoetrel {

namespace {
// Draws a caption as a child widget of the scroll box and keeps it in place by watching others'
// events. Text changes set its size from the font, and Place() then works out its corner and its
// mask. An event filter on the picture and the client area calls Place() again when either moves
// or is resized, so scrolling needs no call from outside.
constexpr int kMargin = 6;  // from the corner
constexpr int kPadding = 5; // around the text
} // namespace

FrameOverlay::FrameOverlay(TScrollBox* box, TImage* picture)
    : QWidget(box), picture_(picture), clientArea_(box->ClientArea()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Hidden explicitly, so that showing the box later does not show an empty plate with it.
    hide();
    hideTimer_.setSingleShot(true);
    connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
    picture->installEventFilter(this);
    clientArea_->installEventFilter(this);
}

void FrameOverlay::ShowText(const QString& text, int forMs) {
    SetText(text);
    if (forMs > 0)
        hideTimer_.start(forMs);
    else
        hideTimer_.stop();
    // SetText() returns early for an unchanged text, so the place is worked out here too.
    Place();
    raise();
    show();
}

void FrameOverlay::SetText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text_);
    resize(textSize + QSize(2 * kPadding, 2 * kPadding));
    Place();
    update();
}

void FrameOverlay::Place() {
    if (picture_ == nullptr)
        return;
    const QRect visible = clientArea_->geometry();
    const QRect shownPicture =
        QRect(clientArea_->mapTo(parentWidget(), picture_->pos()), picture_->size()) & visible;
    // All in the box's coordinates. A caption of 60 by 24 needs 72 by 36 of picture in sight, a
    // margin on both sides; with less it takes the visible area's corner.
    const QRect corner = shownPicture.width() >= width() + 2 * kMargin &&
                                 shownPicture.height() >= height() + 2 * kMargin
                             ? shownPicture
                             : visible;
    move(corner.topLeft() + QPoint(kMargin, kMargin));
    // Never past the visible area's edges (a window smaller than the caption clips it there).
    setMask(QRect(QPoint(0, 0), size()) & visible.translated(-pos()));
}

void FrameOverlay::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.fillPath(plate, QColor(0, 0, 0, 170));
    painter.setPen(QColor(255, 255, 255, 90));
    painter.drawPath(plate);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

bool FrameOverlay::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((watched == picture_ || watched == clientArea_) &&
        (type == QEvent::Move || type == QEvent::Resize))
        Place();
    // The event is only observed: the base class's answer lets it go on to its widget.
    return QWidget::eventFilter(watched, event);
}

} // namespace zoetrel
