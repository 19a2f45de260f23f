// TForm: a top-level window with the class library's events: create, show, resize, files dropped.
#pragma once

#include "platform/vcl/control.h"
#include "platform/vcl/drop.h"

#include <QFont>
#include <functional>

class QMenuBar;
class TMainMenu;
class TPopupMenu;

class TForm : public TControl {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& value) { setWindowTitle(value); }
    /// Size of the area inside the frame and below the menu bar.
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientSize(int width, int height);
    /// The widget that the window's controls are created in: the area below the menu bar.
    /// Their Left and Top are measured from its corner.
    QWidget* ClientArea() const { return client_; }

    TMainMenu* Menu() const { return menu_; }
    /// Gives the window its menu bar (shown above the client area).
    void SetMenu(TMainMenu* menu);
    /// The bar showing Menu(), or nullptr while the window has none.
    QMenuBar* MenuBar() const { return menuBar_; }

    /// Runs OnResize (as a size change of the window does).
    void Resize();

    /// Accepts (or refuses) files dropped anywhere on the window; they arrive at OnDropFiles.
    void DragAcceptFiles(bool accept);

    std::function<void(TObject* sender)> OnResize;
    /// Runs once, before the window is first positioned and made visible.
    std::function<void(TObject* sender)> OnShow;
    /// The files of one drop, in the order the desktop gave them.
    std::function<void(zoetrel::DropHandle& drop)> OnDropFiles;

    /// Delivers a drop as the desktop does (also the test seam).
    void DeliverDrop(const QStringList& paths);

    /// The menu that the Menu key or Shift+F10 opens when the focused control has none of its
    /// own; it opens over the middle of `anchor`.
    void SetKeyboardMenu(TPopupMenu* menu, QWidget* anchor);

    /// Shows the window: the first time, OnShow runs first, then the window is centred on the
    /// whole desktop (all screens together).
    void setVisible(bool visible) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int MenuBarHeight() const;
    void LayOutClientArea();
    void CenterOnDesktop();
    void RequestContextMenu();
    void GiveControlsTheFont();

    TControl* client_;
    QMenuBar* menuBar_ = nullptr;
    TMainMenu* menu_ = nullptr;
    bool shown_ = false;
    QSize reportedSize_; ///< the size OnResize last ran for through a size change
    TPopupMenu* keyboardMenu_ = nullptr;
    QWidget* keyboardMenuAnchor_ = nullptr;
};

namespace zoetrel {
/// A font of `family` at `pointSize`; when that face is not installed, the nearest one that is
/// (a face of like width and weight), so the window's layout keeps its proportions.
QFont NearestFont(const QString& family, int pointSize);

/// The local files named by a drag's data, in order; empty when it carries none.
QStringList DroppedFiles(const QMimeData* data);
} // namespace zoetrel
