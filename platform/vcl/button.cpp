// TButton: a push button whose click runs OnClick through the central error handler.
#include "platform/vcl/button.h"

#include "platform/core/dispatch.h"

TButton::TButton(QWidget* parent) : zoetrel::ControlOf<QPushButton>(parent) {
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick)
            zoetrel::DispatchEvent([this] { OnClick(this); });
    });
}
