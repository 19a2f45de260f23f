// TEdit: a one-line edit box whose key handler sees each character before the box applies it.
#pragma once

#include "platform/control.h"

#include <QLineEdit>
#include <functional>

class TEdit : public TControlOf<QLineEdit> {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);

    QString Text() const { return text(); }
    /// Replaces the whole text; writing the text the box already holds changes nothing.
    void SetText(const QString& value);
    int MaxLength() const { return maxLength(); }
    void SetMaxLength(int value) { setMaxLength(value); }

    /// Delivers a typed character, or a control character (8 backspace, 13 carriage return,
    /// 127 delete, 3/22/24/26 copy/paste/cut/undo), as the keyboard does: OnKeyPress first (0
    /// cancels it; an exception goes to the error box and loses the character), then the box
    /// applies it at the caret.
    void KeyPress(char16_t key);

    std::function<void(TObject* sender, char16_t& key)> OnKeyPress;
    std::function<void(TObject* sender)> OnExit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
