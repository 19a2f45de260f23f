// KeyCommands: keys that no control of a window uses, bound to commands of that window.
#include "platform/vcl/key_commands.h"

#include "platform/core/dispatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace zoetrel {

KeyCommands::KeyCommands(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
}

KeyCommands::~KeyCommands() {
    qApp->removeEventFilter(this);
}

void KeyCommands::Add(const QKeySequence& keys, std::function<void()> command,
                      std::function<bool()> when) {
    bindings_.push_back({keys, std::move(command), std::move(when)});
}

bool KeyCommands::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (target == nullptr || target->window() != window_)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Keypad keys are the same keys to the user.
    const QKeySequence pressed((key->modifiers() & ~Qt::KeypadModifier) | Qt::Key(key->key()));
    QWidget* focus = QApplication::focusWidget();
    for (const Binding& binding : bindings_) {
        if (binding.keys != pressed)
            continue;
        if (binding.keys == QKeySequence(Qt::Key_Space) &&
            qobject_cast<QAbstractButton*>(focus) != nullptr)
            return false;
        if (binding.keys == QKeySequence(QKeySequence::Copy))
            if (auto* edit = qobject_cast<QLineEdit*>(focus); edit && edit->hasSelectedText())
                return false;
        if (binding.when && !binding.when())
            return false;
        if (type == QEvent::ShortcutOverride) {
            // Claimed here, so no shortcut of a control takes it; the press follows.
            event->accept();
            return true;
        }
        zoetrel::DispatchEvent(binding.command);
        return true;
    }
    return false;
}

} // namespace zoetrel
