// TTrackBar: a slider whose change handler runs at once when the program moves it.
#include "platform/vcl/trackbar.h"

#include "platform/core/dispatch.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

TTrackBar::TTrackBar(QWidget* parent) : zoetrel::ControlOf<QSlider>(Qt::Horizontal, parent) {
    // Ticks are drawn by paintEvent, the same under every look; Qt's own would vanish under a
    // style sheet.
    setTickPosition(QSlider::NoTicks);
    setFocusPolicy(Qt::StrongFocus);
    // Each user step: the slider has its new position but has not yet taken it as its value.
    connect(this, &QAbstractSlider::actionTriggered, this, &TTrackBar::UserStep);
}

void TTrackBar::SetMin(int value) {
    const int before = Position();
    settingPosition_ = true;
    setMinimum(value);
    settingPosition_ = false;
    if (Position() != before)
        RunOnChange();
}

void TTrackBar::SetMax(int value) {
    const int before = Position();
    settingPosition_ = true;
    setMaximum(value);
    settingPosition_ = false;
    if (Position() != before)
        RunOnChange();
}

void TTrackBar::SetPosition(int value) {
    const int clamped = std::clamp(value, minimum(), maximum());
    if (clamped == Position())
        return;
    settingPosition_ = true;
    setValue(clamped);
    settingPosition_ = false;
    RunOnChange();
}

void TTrackBar::SetFrequency(int value) {
    frequency_ = std::max(0, value);
    setTickInterval(frequency_);
    update();
}

void TTrackBar::SetThumbLength(int value) {
    thumbLength_ = std::max(1, value);
    updateGeometry();
    update();
}

void TTrackBar::UserStep(int action) {
    if (settingPosition_ || action == QAbstractSlider::SliderNoAction)
        return;
    // Take the new position now, so that the handler sees it.
    settingPosition_ = true;
    setValue(sliderPosition());
    settingPosition_ = false;
    moving_ = true;
    if (toolTipRight_ && isSliderDown())
        ShowPositionToolTip();
    RunOnChange();
}

void TTrackBar::EndUserMove() {
    if (!moving_)
        return;
    moving_ = false;
    if (tip_ != nullptr)
        tip_->hide();
    RunOnChange();
}

void TTrackBar::mousePressEvent(QMouseEvent* event) {
    zoetrel::ControlOf<QSlider>::mousePressEvent(event);
    if (isSliderDown()) {
        // Taking hold of the thumb starts a move: letting go reports, moved or not.
        moving_ = true;
        if (toolTipRight_)
            ShowPositionToolTip();
    }
}

void TTrackBar::mouseReleaseEvent(QMouseEvent* event) {
    zoetrel::ControlOf<QSlider>::mouseReleaseEvent(event);
    if (event->buttons() == Qt::NoButton)
        EndUserMove();
}

void TTrackBar::keyPressEvent(QKeyEvent* event) {
    // As on the classic slider, Up and Page Up move towards Min, Down and Page Down towards Max.
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Up:
        action = QAbstractSlider::SliderSingleStepSub;
        break;
    case Qt::Key_Down:
        action = QAbstractSlider::SliderSingleStepAdd;
        break;
    case Qt::Key_PageUp:
        action = QAbstractSlider::SliderPageStepSub;
        break;
    case Qt::Key_PageDown:
        action = QAbstractSlider::SliderPageStepAdd;
        break;
    default:
        zoetrel::ControlOf<QSlider>::keyPressEvent(event);
        return;
    }
    triggerAction(action);
    event->accept();
}

void TTrackBar::keyReleaseEvent(QKeyEvent* event) {
    zoetrel::ControlOf<QSlider>::keyReleaseEvent(event);
    if (!event->isAutoRepeat())
        EndUserMove();
}

void TTrackBar::wheelEvent(QWheelEvent* event) {
    zoetrel::ControlOf<QSlider>::wheelEvent(event);
    EndUserMove();
}

QWidget* TTrackBar::PositionToolTip() const {
    return tip_ != nullptr && tip_->isVisible() ? tip_ : nullptr;
}

void TTrackBar::ShowPositionToolTip() {
    if (tip_ == nullptr) {
        // A tool tip window of our own: the toolkit's places itself below-right of the point
        // given, over the ticks.
        tip_ = new QLabel(this, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
        tip_->setObjectName(QStringLiteral("TrackBarTip"));
        tip_->setPalette(QToolTip::palette());
        tip_->setFont(QToolTip::font());
        tip_->setAutoFillBackground(true);
        tip_->setFrameStyle(QFrame::Box | QFrame::Plain);
        tip_->setMargin(2);
        tip_->setAlignment(Qt::AlignCenter);
    }
    tip_->setText(QString::number(sliderPosition()));
    tip_->ensurePolished();
    tip_->adjustSize();
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QPoint top = mapToGlobal(QPoint(handle.center().x(), handle.top()));
    const QPoint bottom = mapToGlobal(QPoint(handle.center().x(), height()));
    QRect tip(QPoint(0, 0), tip_->size());
    tip.moveBottom(top.y() - 3);
    tip.moveLeft(top.x() - tip.width() / 2);
    if (const QScreen* shown = screen()) {
        const QRect area = shown->availableGeometry();
        if (tip.top() < area.top())
            tip.moveTop(bottom.y() + 3); // no room above: below the slider, clear of the ticks
        tip.moveLeft(std::clamp(tip.left(), area.left(),
                                std::max(area.left(), area.right() - tip.width() + 1)));
        tip.moveTop(std::clamp(tip.top(), area.top(),
                               std::max(area.top(), area.bottom() - tip.height() + 1)));
    }
    tip_->setGeometry(tip); // no frame: the tip stands exactly there
    tip_->show();
}

void TTrackBar::paintEvent(QPaintEvent* event) {
    zoetrel::ControlOf<QSlider>::paintEvent(event);
    if (hasFocus())
        PaintFocusMark();
    if (frequency_ <= 0 || maximum() <= minimum())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int span = std::max(1, groove.width() - handle.width());
    const int first = groove.left() + handle.width() / 2;
    const int bottom = height() - 2;
    const int top = std::max(handle.bottom() + 1, bottom - 3);
    QPainter painter(this);
    QColor ink =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    // Ticks closer than two pixels merge into a band; a fainter ink keeps it from glaring.
    if (static_cast<double>(span) * frequency_ / (maximum() - minimum()) < 2.0)
        ink.setAlpha(ink.alpha() / 3);
    painter.setPen(ink);
    int lastX = -1;
    auto tick = [&](int value, int from) {
        const int x =
            first + QStyle::sliderPositionFromValue(minimum(), maximum(), value, span, false);
        if (x == lastX)
            return;
        painter.drawLine(x, from, x, bottom);
        lastX = x;
    };
    // The ends carry longer marks, as a classic slider does.
    tick(minimum(), top - 1);
    for (int value = minimum() + frequency_; value < maximum(); value += frequency_)
        tick(value, top);
    lastX = -1;
    tick(maximum(), top - 1);
}

void TTrackBar::PaintFocusMark() {
    // A dotted frame around the whole slider, in the look's accent colour, as classic sliders
    // show where the arrow keys go.
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight), 1, Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TTrackBar::RunOnChange() {
    if (OnChange)
        zoetrel::DispatchEvent([this] { OnChange(this); });
}
