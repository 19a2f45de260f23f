// TLabel: a line of static text that sizes itself to its caption.
#pragma once

#include "platform/vcl/control.h"

#include <QLabel>

class TLabel : public zoetrel::ControlOf<QLabel> {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString& value);

    bool AutoSize() const { return autoSize_; }
    /// While on, the label takes the size of its caption in its font; Left and Top stay.
    void SetAutoSize(bool value);
    /// Widest the caption may be drawn (0: no limit). A wider caption in the inherited font is
    /// set with its letters closer, so a one-word label keeps clear of the control beside it.
    void SetMaxWidth(int value);

    /// The control the label names: its access key ("&" in the caption) gives that control the
    /// focus, and a screen reader announces the label with it. nullptr: none.
    QWidget* FocusControl() const { return buddy(); }
    void SetFocusControl(QWidget* control) { setBuddy(control); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void FitToCaption();
    void FitLetterSpacing();
    bool autoSize_ = true;
    bool fitting_ = false;
    int maxWidth_ = 0;
};
