// TEdit: a one-line edit box whose key handler sees each character before the box applies it.
#include "platform/vcl/edit.h"

#include "platform/core/dispatch.h"

#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

TEdit::TEdit(QWidget* parent) : zoetrel::ControlOf<QLineEdit>(parent) {
    // The box's own context menu stays (cut, copy, paste without a key press).
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void TEdit::SetText(const QString& value) {
    if (value == text())
        return;
    setText(value);
}

char16_t zoetrel::CharacterOfKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    const bool control = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
    if (control) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return static_cast<char16_t>(key - Qt::Key_A + 1);
        if (key == Qt::Key_Backspace)
            return 127;
        return 0;
    }
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    default:
        break;
    }
    const QString text = event.text();
    if (text.size() == 1 && text[0].isPrint())
        return text[0].unicode();
    return 0;
}

void TEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Text of several code units (a surrogate pair, a composed sequence) arrives unit by unit.
    if (text.size() > 1 && !(event->modifiers() & Qt::ControlModifier)) {
        bool printable = true;
        for (QChar c : text)
            printable = printable && (c.isPrint() || c.isSurrogate());
        if (printable) {
            for (QChar c : text)
                KeyPress(c.unicode());
            event->accept();
            return;
        }
    }
    const char16_t key = zoetrel::CharacterOfKey(*event);
    if (key == 0) {
        // Keys that send no character; shortcuts of the box that would bypass the handler are
        // not among them, since every Ctrl+letter arrives as a character.
        zoetrel::ControlOf<QLineEdit>::keyPressEvent(event);
        return;
    }
    KeyPress(key);
    event->accept();
}

void TEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (commit.isEmpty() || event->replacementLength() != 0) {
        zoetrel::ControlOf<QLineEdit>::inputMethodEvent(event);
        return;
    }
    // Let the box clear its preedit text, then deliver the committed text as typed characters.
    QInputMethodEvent preeditOnly(event->preeditString(), event->attributes());
    zoetrel::ControlOf<QLineEdit>::inputMethodEvent(&preeditOnly);
    for (QChar c : commit)
        KeyPress(c.unicode());
    event->accept();
}

void TEdit::KeyPress(char16_t key) {
    char16_t character = key;
    const bool ran = zoetrel::DispatchEvent([this, &character] {
        if (OnKeyPress)
            OnKeyPress(this, character);
    });
    if (!ran || character == 0)
        return;
    Apply(character);
}

void TEdit::Apply(char16_t key) {
    switch (key) {
    case 1:
        selectAll();
        return;
    case 3:
        copy();
        return;
    case 8:
        backspace();
        return;
    case 22:
        if (!isReadOnly())
            paste();
        return;
    case 24:
        if (!isReadOnly())
            cut();
        return;
    case 26:
        if (!isReadOnly())
            undo();
        return;
    case 127:
        if (isReadOnly())
            return;
        if (!hasSelectedText())
            cursorWordBackward(true);
        del();
        return;
    default:
        break;
    }
    if (key < 32 || isReadOnly())
        return;
    // insert() replaces the selection and keeps to MaxLength.
    insert(QString(QChar(key)));
}

void TEdit::focusOutEvent(QFocusEvent* event) {
    zoetrel::ControlOf<QLineEdit>::focusOutEvent(event);
    // Leaving the box means focus moving to another control; the window losing activation or a
    // menu opening is not an exit.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    if (OnExit)
        zoetrel::DispatchEvent([this] { OnExit(this); });
}

namespace {
bool CarriesFiles(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}
} // namespace

// Files dragged over the box are the window's: refuse them here so the drag reaches the form.
void TEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (CarriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    zoetrel::ControlOf<QLineEdit>::dragEnterEvent(event);
}

void TEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (CarriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    zoetrel::ControlOf<QLineEdit>::dragMoveEvent(event);
}
