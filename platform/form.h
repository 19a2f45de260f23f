// TForm: a top-level window with the class library's events: create, show, resize, files dropped.
#pragma once

#include "platform/control.h"
#include "platform/drop.h"

#include <functional>

class TMainMenu;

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

    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu);

    /// Runs OnResize (as a size change of the window does).
    void Resize();

    /// Accepts (or refuses) files dropped anywhere on the window; they arrive at OnDropFiles.
    void DragAcceptFiles(bool accept);

    std::function<void(TObject* sender)> OnResize;
    /// Runs once, before the window is first positioned and made visible.
    std::function<void(TObject* sender)> OnShow;
    /// The files of one drop, in the order the desktop gave them.
    std::function<void(TDropHandle& drop)> OnDropFiles;

    /// Delivers a drop as the desktop does (also the test seam).
    void DeliverDrop(const QStringList& paths);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TMainMenu* menu_ = nullptr;
    bool shown_ = false;
};
