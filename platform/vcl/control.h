// TControl: the base of every visible control, with the geometry names the window code uses.
//
// The T-classes. The window code (ui/, view/, shell/) re-implements a program written for a
// class library whose classes begin with a capital T, and keeps its shape on purpose: the same
// names and the same steps, so each handler can be checked line by line against the original.
// platform/ supplies those classes on top of Qt widgets. The window code uses only the T-API
// (the T-classes' own members, StrToInt and the like, and the zoetrel:: routines), never a Qt
// member of a T-object: the Qt call compiles, but skips what the T-member does. QSlider's
// setValue() moves a slider without running OnChange, which TTrackBar::SetPosition() runs;
// QWidget::move() skips the re-alignment of SetBounds(). Names of our own that copy nothing
// from the class library live in namespace zoetrel (docs/ARCHITECTURE.md, "Names").
#pragma once

#include "platform/vcl/component.h"

#include <QContextMenuEvent>
#include <QObject>
#include <QResizeEvent>
#include <QWidget>

class TPopupMenu;

/// How a control places itself inside its parent's client area.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

namespace zoetrel {
/// Lays out the children of `parent` that carry an alignment, inside its contentsRect(), then
/// does the same inside each of them. Called whenever an aligning control changes size.
void AlignControls(QWidget* parent);

/// Shows `menu` at `globalPos`.
void PopupAt(TPopupMenu* menu, const QPoint& globalPos);

/// TControl's members (geometry, alignment, tab order, context menu, accessible name), added
/// to any Qt widget class: every T-control derives from one of these. Positions and sizes are
/// logical pixels relative to the parent's client area.
template <class Widget> class ControlOf : public Widget {
public:
    using Widget::Widget;

    QString Name() const { return this->objectName(); }
    void SetName(const QString& value) { this->setObjectName(value); }
    void SetFont(const QFont& value) { this->setFont(value); }
    /// Moves the control into `parent` (for a scrolling or framed control: its ClientArea()).
    void SetParent(QWidget* parent) { this->setParent(parent); }

    int Left() const { return this->x(); }
    int Top() const { return this->y(); }
    int Width() const { return this->width(); }
    int Height() const { return this->height(); }
    void SetLeft(int value) { this->move(value, this->y()); }
    void SetTop(int value) { this->move(this->x(), value); }
    void SetWidth(int value) { SetBounds(this->x(), this->y(), value, this->height()); }
    void SetHeight(int value) { SetBounds(this->x(), this->y(), this->width(), value); }
    /// Moves and sizes the control at once; aligned children follow immediately.
    void SetBounds(int left, int top, int width, int height) {
        this->setGeometry(left, top, width, height);
        zoetrel::AlignControls(this);
    }

    TAlign Align() const { return static_cast<TAlign>(this->property(kAlignProperty).toInt()); }
    /// Sets the alignment and lays out the parent's aligned children again.
    void SetAlign(TAlign value) {
        this->setProperty(kAlignProperty, static_cast<int>(value));
        if (this->parentWidget() != nullptr)
            zoetrel::AlignControls(this->parentWidget());
    }

    /// Position among the parent's focusable children; see ApplyTabOrder().
    int TabOrder() const { return this->property(kTabOrderProperty).toInt(); }
    void SetTabOrder(int value) { this->setProperty(kTabOrderProperty, value); }

    TPopupMenu* PopupMenu() const { return popupMenu_; }
    /// The menu shown on a right click (or the menu key) over the control.
    void SetPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }

    /// What a screen reader announces for the control.
    QString AccessibleName() const { return this->accessibleName(); }
    void SetAccessibleName(const QString& value) { this->setAccessibleName(value); }

    static constexpr const char* kAlignProperty = "zoetrelAlign";
    static constexpr const char* kTabOrderProperty = "zoetrelTabOrder";

protected:
    void resizeEvent(QResizeEvent* event) override {
        Widget::resizeEvent(event);
        zoetrel::AlignControls(this);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (popupMenu_ == nullptr) {
            Widget::contextMenuEvent(event);
            return;
        }
        zoetrel::PopupAt(popupMenu_, event->globalPos());
        event->accept();
    }

private:
    TPopupMenu* popupMenu_ = nullptr;
};

} // namespace zoetrel

/// A plain control: a QWidget with the class library's geometry names.
class TControl : public zoetrel::ControlOf<QWidget> {
    Q_OBJECT
public:
    explicit TControl(QWidget* parent = nullptr) : zoetrel::ControlOf<QWidget>(parent) {}
};

namespace zoetrel {
/// Chains the keyboard focus through the descendants of `top` by their TabOrder, parent by
/// parent, depth first: the order in which Tab visits the window's controls.
void ApplyTabOrder(QWidget* top);
} // namespace zoetrel
