// TScrollBox: a scrolling area with explicit scroll ranges; children are placed by Left/Top
// measured from the visible client area at the current scroll position.
#include "platform/vcl/scrollbox.h"

#include "platform/vcl/accessibility.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

void TControlScrollBar::SetRange(int value) {
    range_ = std::max(0, value);
    box_.UpdateScrollBars();
}

QScrollBar* TControlScrollBar::Bar() const {
    return orientation_ == Qt::Horizontal ? box_.horzBar_ : box_.vertBar_;
}

int TControlScrollBar::Position() const {
    return Bar()->value();
}

void TControlScrollBar::SetPosition(int value) {
    Bar()->setValue(value);
}

bool TControlScrollBar::IsVisible() const {
    return !Bar()->isHidden();
}

TScrollBox::TScrollBox(QWidget* parent)
    : zoetrel::ControlOf<QFrame>(parent), client_(new TControl(this)),
      horzBar_(new QScrollBar(Qt::Horizontal, this)), vertBar_(new QScrollBar(Qt::Vertical, this)) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    zoetrel::InstallAccessibleRoles();
    client_->setObjectName(QStringLiteral("ScrollBoxClient"));
    client_->setAttribute(Qt::WA_StyledBackground, true);
    client_->installEventFilter(this);
    horzBar_->hide();
    vertBar_->hide();
    connect(horzBar_, &QScrollBar::valueChanged, this,
            [this](int position) { Scrolled(Qt::Horizontal, position); });
    connect(vertBar_, &QScrollBar::valueChanged, this,
            [this](int position) { Scrolled(Qt::Vertical, position); });
    UpdateScrollBars();
}

TScrollBox::~TScrollBox() {
    // The children go first, while this object can still answer their events.
    client_->removeEventFilter(this);
    for (QObject* child : client_->children())
        child->removeEventFilter(this);
    delete client_;
}

QWidget* TScrollBox::ClientArea() const {
    return client_;
}

int TScrollBox::EffectiveRange(Qt::Orientation orientation) const {
    const TControlScrollBar& bar = orientation == Qt::Horizontal ? horz_ : vert_;
    if (bar.Range() >= 0)
        return bar.Range();
    // Until a range is set, the content reaches as far as the children do.
    const int shown = orientation == Qt::Horizontal ? horzShown_ : vertShown_;
    int extent = 0;
    for (QObject* object : client_->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isHidden())
            continue;
        const QRect g = child->geometry();
        extent =
            std::max(extent, (orientation == Qt::Horizontal ? g.right() : g.bottom()) + 1 + shown);
    }
    return extent;
}

void TScrollBox::UpdateScrollBars() {
    if (updating_)
        return;
    updating_ = true;
    const QRect inside = contentsRect();
    const int horzRange = EffectiveRange(Qt::Horizontal);
    const int vertRange = EffectiveRange(Qt::Vertical);
    const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vertBar_);
    const int barHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, horzBar_);
    // Each bar shown narrows the room of the other direction.
    bool needHorz = horzRange > inside.width();
    bool needVert = vertRange > inside.height() - (needHorz ? barHeight : 0);
    needHorz = horzRange > inside.width() - (needVert ? barWidth : 0);
    needVert = vertRange > inside.height() - (needHorz ? barHeight : 0);
    const int clientWidth = std::max(0, inside.width() - (needVert ? barWidth : 0));
    const int clientHeight = std::max(0, inside.height() - (needHorz ? barHeight : 0));

    client_->setGeometry(inside.left(), inside.top(), clientWidth, clientHeight);
    horzBar_->setGeometry(inside.left(), inside.top() + clientHeight, clientWidth, barHeight);
    vertBar_->setGeometry(inside.left() + clientWidth, inside.top(), barWidth, clientHeight);
    horzBar_->setVisible(needHorz);
    vertBar_->setVisible(needVert);
    horzBar_->setPageStep(std::max(1, clientWidth));
    vertBar_->setPageStep(std::max(1, clientHeight));
    horzBar_->setSingleStep(8);
    vertBar_->setSingleStep(8);
    // A smaller range pulls the position back (valueChanged moves the children).
    horzBar_->setRange(0, needHorz ? horzRange - clientWidth : 0);
    vertBar_->setRange(0, needVert ? vertRange - clientHeight : 0);
    updating_ = false;
}

void TScrollBox::Scrolled(Qt::Orientation orientation, int position) {
    int& shown = orientation == Qt::Horizontal ? horzShown_ : vertShown_;
    const int delta = shown - position;
    shown = position;
    if (delta == 0)
        return;
    // The content moves, and the children with it.
    const bool wasUpdating = updating_;
    updating_ = true;
    for (QObject* object : client_->children()) {
        if (auto* child = qobject_cast<QWidget*>(object); child != nullptr) {
            if (orientation == Qt::Horizontal)
                child->move(child->x() + delta, child->y());
            else
                child->move(child->x(), child->y() + delta);
        }
    }
    updating_ = wasUpdating;
}

void TScrollBox::resizeEvent(QResizeEvent* event) {
    zoetrel::ControlOf<QFrame>::resizeEvent(event);
    UpdateScrollBars();
}

void TScrollBox::wheelEvent(QWheelEvent* event) {
    // The wheel over the picture scrolls it, as in any viewer: down the picture, or across it
    // with Shift, a sideways wheel, or when only the horizontal bar is shown.
    const QPoint delta = event->angleDelta();
    const bool across = (event->modifiers() & Qt::ShiftModifier) != 0 ||
                        (delta.x() != 0 && delta.y() == 0) || vertBar_->isHidden();
    QScrollBar* bar = across ? horzBar_ : vertBar_;
    if (bar->isHidden()) {
        zoetrel::ControlOf<QFrame>::wheelEvent(event);
        return;
    }
    // The bar scrolls a page per notch when it sees Shift; here Shift only picks the direction.
    QWheelEvent plain(event->position(), event->globalPosition(), event->pixelDelta(), delta,
                      event->buttons(), event->modifiers() & ~Qt::ShiftModifier, event->phase(),
                      event->inverted());
    QCoreApplication::sendEvent(bar, &plain);
    event->accept();
}

bool TScrollBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_) {
        if (event->type() == QEvent::ChildAdded) {
            auto* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
        } else if (event->type() == QEvent::ChildRemoved) {
            static_cast<QChildEvent*>(event)->child()->removeEventFilter(this);
        }
    } else if (horz_.Range() < 0 || vert_.Range() < 0) {
        // Derived ranges follow the children.
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
            type == QEvent::Hide)
            UpdateScrollBars();
    }
    return zoetrel::ControlOf<QFrame>::eventFilter(watched, event);
}
