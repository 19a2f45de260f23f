// Menus: the window's menu bar (TMainMenu), context menus (TPopupMenu) and their items.
#pragma once

#include "platform/vcl/component.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QKeySequence;
class QMenu;
class QMenuBar;

/// One command of a menu; an item with items of its own opens a submenu.
class TMenuItem : public TComponent {
    Q_OBJECT
public:
    explicit TMenuItem(QObject* owner = nullptr);
    ~TMenuItem() override;

    QString Caption() const;
    /// The shown text; "&" marks the access key, and "-" alone makes the item a separator.
    void SetCaption(const QString& value);
    /// A check mark beside the caption (the item shows one once it has been set).
    bool Checked() const;
    void SetChecked(bool value);
    /// The key shown beside the caption, as a hint; the window handles the key itself.
    void SetShortCutText(const QKeySequence& keys);
    bool Visible() const;
    void SetVisible(bool value);
    bool Enabled() const;
    void SetEnabled(bool value);

    /// Appends `item` to this item's submenu.
    void Add(TMenuItem* item);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.value(index); }

    /// Chooses the command as the user does: runs OnClick through the central error handler.
    void Click();

    std::function<void(TObject* sender)> OnClick;

    /// The action that shows this item in a menu or menu bar.
    QAction* Action() const { return action_; }
    /// The submenu, or nullptr while the item has no items.
    QMenu* SubMenu() const { return subMenu_; }

private:
    QAction* action_;
    QMenu* subMenu_ = nullptr;
    QList<TMenuItem*> items_;
};

/// The items of a window's menu bar.
class TMainMenu : public TComponent {
    Q_OBJECT
public:
    explicit TMainMenu(QObject* owner = nullptr) : TComponent(owner) {}

    /// Appends a top-level item (a menu of the bar).
    void Add(TMenuItem* item);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.value(index); }

    /// Shows the items in `bar` from now on (the bar of the form this menu is given to).
    void AttachTo(QMenuBar* bar);

private:
    QList<TMenuItem*> items_;
    QMenuBar* bar_ = nullptr;
};

/// A context menu, shown by a right click on a control that names it as its PopupMenu.
class TPopupMenu : public TComponent {
    Q_OBJECT
public:
    explicit TPopupMenu(QObject* owner = nullptr);
    ~TPopupMenu() override;

    void Add(TMenuItem* item);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.value(index); }

    /// Opens the menu at a point of the screen; a chosen item runs its OnClick.
    void Popup(const QPoint& globalPos);
    QMenu* Menu() const { return menu_; }

private:
    QMenu* menu_;
    QList<TMenuItem*> items_;
};
