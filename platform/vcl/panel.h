// TPanel: a container with a raised one-pixel edge and an optional centred caption.
#pragma once

#include "platform/vcl/control.h"

#include <QFrame>

class TPanel : public zoetrel::ControlOf<QFrame> {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};
