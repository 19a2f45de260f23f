// TEdit: a one-line edit box whose key handler sees each character before the box applies it.
#pragma once

#include "platform/vcl/control.h"

#include <QLineEdit>
#include <functional>

class TEdit : public zoetrel::ControlOf<QLineEdit> {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);

    QString Text() const { return text(); }
    /// Replaces the whole text; writing the text the box already holds changes nothing.
    void SetText(const QString& value);
    int MaxLength() const { return maxLength(); }
    /// Most characters the user can type or paste; 0 means no limit of our own.
    void SetMaxLength(int value) { setMaxLength(value > 0 ? value : 32767); }

    /// Delivers a character as the keyboard does: OnKeyPress first (0 cancels it; an exception
    /// goes to the error box and loses the character), then the box applies it at the caret.
    /// Characters: printable text; 8 backspace; 13 carriage return (applied, it does nothing);
    /// 127 (Ctrl+Backspace, deletes the word before the caret); 1/3/22/24/26 select all, copy,
    /// paste, cut, undo (Ctrl+A/C/V/X/Z); other control characters do nothing when applied.
    /// The Delete and arrow keys send no character: the box handles them directly.
    void KeyPress(char16_t key);

    std::function<void(TObject* sender, char16_t& key)> OnKeyPress;
    std::function<void(TObject* sender)> OnExit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;

private:
    void Apply(char16_t key);
};

namespace zoetrel {
/// The character a key press sends to an edit box, or 0 when it sends none (the box then handles
/// the key itself: caret movement, Delete, Tab, function keys).
char16_t CharacterOfKey(const QKeyEvent& event);
} // namespace zoetrel
