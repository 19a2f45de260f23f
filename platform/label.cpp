// TLabel: a line of static text that sizes itself to its caption.
#include "platform/label.h"

#include <QEvent>

// Keeps a plain-text label at its size hint while auto-size is on: caption, font and style changes
// all end in FitToCaption.
TLabel::TLabel(QWidget* parent) : TControlOf<QLabel>(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    setMargin(0);
    setIndent(0);
}

void TLabel::SetCaption(const QString& value) {
    setText(value);
    FitToCaption();
}

void TLabel::SetAutoSize(bool value) {
    autoSize_ = value;
    FitToCaption();
}

void TLabel::FitToCaption() {
    if (!autoSize_)
        return;
    const QSize size = sizeHint();
    // The top-left corner stays put, so a longer caption extends right or down.
    setGeometry(x(), y(), size.width(), size.height());
}

void TLabel::changeEvent(QEvent* event) {
    TControlOf<QLabel>::changeEvent(event);
    // Either can alter the size hint without a new caption.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitToCaption();
}
