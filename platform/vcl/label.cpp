// TLabel: a line of static text that sizes itself to its caption.
#include "platform/vcl/label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <cmath>

TLabel::TLabel(QWidget* parent) : zoetrel::ControlOf<QLabel>(parent) {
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

void TLabel::SetMaxWidth(int value) {
    maxWidth_ = value > 0 ? value : 0;
    FitToCaption();
}

void TLabel::FitLetterSpacing() {
    // Only the spacing is ours; family and size follow the parent.
    QFont inherited = parentWidget() != nullptr ? parentWidget()->font() : QFont();
    inherited.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    double spacing = 0;
    const qsizetype letters = text().size();
    if (maxWidth_ > 0 && letters > 0) {
        const double natural = QFontMetricsF(inherited).horizontalAdvance(text());
        if (natural > maxWidth_)
            spacing = -std::ceil((natural - maxWidth_) * 10.0 / double(letters)) / 10.0;
    }
    // The whole font is set, so that a style sheet cannot swap in the application's.
    QFont own = inherited;
    own.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    setFont(own);
}

void TLabel::FitToCaption() {
    if (fitting_)
        return;
    fitting_ = true;
    FitLetterSpacing();
    fitting_ = false;
    if (!autoSize_)
        return;
    const QSize size = sizeHint();
    setGeometry(x(), y(), size.width(), size.height());
}

void TLabel::changeEvent(QEvent* event) {
    zoetrel::ControlOf<QLabel>::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ParentChange)
        FitToCaption();
}
