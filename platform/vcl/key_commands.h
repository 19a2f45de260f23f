// KeyCommands: keys that no control of a window uses, bound to commands of that window.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <functional>
#include <vector>

class QWidget;

namespace zoetrel {

/// Runs a command when one of its keys is pressed anywhere in `window`, before the focused
/// control sees the key (an edit box does not type it). The central error box reports what a
/// command raises. Space is left to a focused button, which it presses, and Ctrl+C to an edit
/// box with selected text, which it copies. A command whose `when` is false leaves its key
/// to the control.
class KeyCommands : public QObject {
    Q_OBJECT
public:
    explicit KeyCommands(QWidget* window);
    ~KeyCommands() override;

    void Add(const QKeySequence& keys, std::function<void()> command,
             std::function<bool()> when = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Binding {
        QKeySequence keys;
        std::function<void()> command;
        std::function<bool()> when;
    };
    QWidget* window_;
    std::vector<Binding> bindings_;
};

} // namespace zoetrel
