// Alignment of child controls inside their parent, and the keyboard's tab order.
#include "platform/vcl/control.h"

#include "platform/vcl/menus.h"

#include <QList>
#include <algorithm>
#include <limits>

namespace {

// A widget without the property yields an invalid QVariant, whose toInt() is 0, that is alNone;
// plain Qt widgets are therefore left where they are.
TAlign AlignOf(const QWidget* widget) {
    return static_cast<TAlign>(widget->property(TControl::kAlignProperty).toInt());
}

// Child windows such as dialogs are skipped: their position is in screen coordinates, not the
// parent's.
QList<QWidget*> ChildWidgets(QWidget* parent) {
    QList<QWidget*> children;
    for (QObject* object : parent->children()) {
        if (auto* widget = qobject_cast<QWidget*>(object); widget != nullptr && !widget->isWindow())
            children.append(widget);
    }
    return children;
}

} // namespace

void zoetrel::AlignControls(QWidget* parent) {
    if (parent == nullptr)
        return;
    // `area` is the space still free, and each edge child cuts its strip off it. In 200 x 100, a
    // top child 20 high gets (0, 0, 200, 20), a left child 50 wide then (0, 20, 50, 80), and the
    // client (50, 20, 150, 80).
    QRect area = parent->contentsRect();
    const QList<QWidget*> children = ChildWidgets(parent);
    // Edges first (top, bottom, left, right), each in creation order; the client takes the rest.
    for (TAlign align :
         {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
        for (QWidget* child : children) {
            // alNone and alCustom match no pass, so those children keep their geometry.
            // isHidden(), unlike !isVisible(), still lets in children whose window is not shown
            // yet.
            if (AlignOf(child) != align || child->isHidden())
                continue;
            QRect place;
            switch (align) {
            case TAlign::alTop:
                place = QRect(area.left(), area.top(), area.width(), child->height());
                area.setTop(area.top() + child->height());
                break;
            case TAlign::alBottom:
                // QRect::bottom() is top + height - 1, hence the + 1: in a height of 100 (bottom
                // 99), a child 20 high starts at 80 and leaves 79 as the new bottom.
                place = QRect(area.left(), area.bottom() + 1 - child->height(), area.width(),
                              child->height());
                area.setBottom(area.bottom() - child->height());
                break;
            case TAlign::alLeft:
                place = QRect(area.left(), area.top(), child->width(), area.height());
                area.setLeft(area.left() + child->width());
                break;
            case TAlign::alRight:
                place = QRect(area.right() + 1 - child->width(), area.top(), child->width(),
                              area.height());
                area.setRight(area.right() - child->width());
                break;
            default:
                // The client does not shrink `area`, so several alClient children share one
                // rectangle.
                place = area;
                break;
            }
            // Edge children may ask for more than there is: two top children of 20 in a height of
            // 30 leave -10, which becomes 0 here.
            place.setWidth(std::max(0, place.width()));
            place.setHeight(std::max(0, place.height()));
            if (child->geometry() != place)
                child->setGeometry(place);
            // A hidden window's children get no resize event yet: lay them out now.
            zoetrel::AlignControls(child);
        }
    }
}

namespace {

// Children without a tab order sort last; the stable sort keeps them in creation order.
int TabOrderOf(const QWidget* widget) {
    const QVariant value = widget->property(TControl::kTabOrderProperty);
    return value.isValid() ? value.toInt() : std::numeric_limits<int>::max();
}

void CollectTabStops(QWidget* parent, QList<QWidget*>& stops) {
    QList<QWidget*> children = ChildWidgets(parent);
    std::stable_sort(children.begin(), children.end(),
                     [](QWidget* a, QWidget* b) { return TabOrderOf(a) < TabOrderOf(b); });
    for (QWidget* child : children) {
        // A child that Tab cannot reach is searched instead, and its stops land at its own place
        // in the order: A (0), a panel (1) holding x and y, B (2) gives A, x, y, B.
        if (child->focusPolicy() & Qt::TabFocus)
            stops.append(child);
        // A focusable control's own parts (a line edit's buttons, say) are its business.
        else
            CollectTabStops(child, stops);
    }
}

} // namespace

void zoetrel::ApplyTabOrder(QWidget* top) {
    if (top == nullptr)
        return;
    QList<QWidget*> stops;
    CollectTabStops(top, stops);
    // Each call puts the second widget after the first, so the pairs must be chained from the
    // front. SetTabOrder() merely stores a property; focus follows it once this has run.
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void zoetrel::PopupAt(TPopupMenu* menu, const QPoint& globalPos) {
    if (menu != nullptr)
        menu->Popup(globalPos);
}
