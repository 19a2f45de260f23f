// Menus: the window's menu bar (TMainMenu), context menus (TPopupMenu) and their items.
#include "platform/vcl/menus.h"

#include "platform/core/dispatch.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

// Each item owns one QAction, and the menu bar, submenus and context menus all show that same
// action, so a changed caption or state appears wherever the item is listed. A triggered action
// reaches Click, which passes OnClick to the dispatcher. The item lists hold plain pointers for
// lookup by index, and no destructor here deletes the items in them.
TMenuItem::TMenuItem(QObject* owner) : TComponent(owner), action_(new QAction(this)) {
    connect(action_, &QAction::triggered, this, [this] { Click(); });
}

TMenuItem::~TMenuItem() {
    // The action lets go of the submenu before it goes.
    action_->setMenu(static_cast<QMenu*>(nullptr));
    // Made without a parent widget, so it is deleted here; null if no item was added.
    delete subMenu_;
}

QString TMenuItem::Caption() const {
    return action_->text();
}

void TMenuItem::SetCaption(const QString& value) {
    action_->setText(value);
    action_->setSeparator(value == QLatin1String("-"));
}

bool TMenuItem::Checked() const {
    return action_->isChecked();
}

void TMenuItem::SetChecked(bool value) {
    // Even false makes the item checkable: from then on the user's choice flips the mark before
    // OnClick runs.
    action_->setCheckable(true);
    action_->setChecked(value);
}

void TMenuItem::SetShortCutText(const QKeySequence& keys) {
    // Bound to the menu alone, which has focus only while it is open: the key never runs the
    // command twice.
    action_->setShortcut(keys);
    action_->setShortcutContext(Qt::WidgetShortcut);
    action_->setShortcutVisibleInContextMenu(true);
}

bool TMenuItem::Visible() const {
    return action_->isVisible();
}

void TMenuItem::SetVisible(bool value) {
    action_->setVisible(value);
}

bool TMenuItem::Enabled() const {
    return action_->isEnabled();
}

void TMenuItem::SetEnabled(bool value) {
    action_->setEnabled(value);
}

void TMenuItem::Add(TMenuItem* item) {
    if (subMenu_ == nullptr) {
        subMenu_ = new QMenu();
        action_->setMenu(subMenu_);
    }
    subMenu_->addAction(item->Action());
    items_.append(item);
}

void TMenuItem::Click() {
    // An item with a submenu only opens it, so its OnClick never runs.
    if (subMenu_ != nullptr || !OnClick)
        return;
    zoetrel::DispatchEvent([this] { OnClick(this); });
}

void TMainMenu::Add(TMenuItem* item) {
    items_.append(item);
    if (bar_ != nullptr)
        bar_->addAction(item->Action());
}

void TMainMenu::AttachTo(QMenuBar* bar) {
    bar_ = bar;
    if (bar_ == nullptr)
        return;
    // Items added before the bar was known join it here; later ones join in Add.
    for (TMenuItem* item : items_)
        bar_->addAction(item->Action());
}

TPopupMenu::TPopupMenu(QObject* owner) : TComponent(owner), menu_(new QMenu()) {}

TPopupMenu::~TPopupMenu() {
    delete menu_;
}

void TPopupMenu::Add(TMenuItem* item) {
    menu_->addAction(item->Action());
    items_.append(item);
}

void TPopupMenu::Popup(const QPoint& globalPos) {
    // Returns at once, while the menu is still open.
    menu_->popup(globalPos);
}
