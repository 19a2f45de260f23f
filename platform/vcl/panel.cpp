// TPanel: a container with a raised one-pixel edge and an optional centred caption.
#include "platform/vcl/panel.h"

#include <QPainter>

TPanel::TPanel(QWidget* parent) : zoetrel::ControlOf<QFrame>(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void TPanel::SetCaption(const QString& value) {
    caption_ = value;
    update();
}

void TPanel::paintEvent(QPaintEvent* event) {
    zoetrel::ControlOf<QFrame>::paintEvent(event);
    if (caption_.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignCenter, caption_);
}
