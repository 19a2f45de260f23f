// TButton: a push button whose click runs OnClick through the central error handler.
#pragma once

#include "platform/vcl/control.h"

#include <QPushButton>
#include <functional>

class TButton : public zoetrel::ControlOf<QPushButton> {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString& value) { setText(value); }

    /// Presses the button as the user does.
    void Click() { click(); }

    std::function<void(TObject* sender)> OnClick;
};
