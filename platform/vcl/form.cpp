// TForm: a top-level window with the class library's events: create, show, resize, files dropped.
#include "platform/vcl/form.h"

#include "platform/core/dispatch.h"
#include "platform/core/file_names.h"
#include "platform/vcl/menus.h"

#include <QApplication>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <algorithm>

TForm::TForm(QWidget* parent) : TControl(parent), client_(new TControl(this)) {
    setWindowFlag(Qt::Window, true);
    client_->setAutoFillBackground(false);
    LayOutClientArea();
    // The keyboard's ways to a context menu; Qt on X11 maps neither to a context-menu event.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &TForm::RequestContextMenu);
    }
}

int TForm::MenuBarHeight() const {
    if (menuBar_ == nullptr || menuBar_->isHidden())
        return 0;
    return menuBar_->heightForWidth(width()) > 0 ? menuBar_->heightForWidth(width())
                                                 : menuBar_->sizeHint().height();
}

void TForm::LayOutClientArea() {
    const int bar = MenuBarHeight();
    if (menuBar_ != nullptr)
        menuBar_->setGeometry(0, 0, width(), bar);
    client_->setGeometry(0, bar, width(), std::max(0, height() - bar));
    zoetrel::AlignControls(client_);
}

int TForm::ClientWidth() const {
    return client_->width();
}

int TForm::ClientHeight() const {
    return client_->height();
}

void TForm::SetClientSize(int width, int height) {
    resize(width, height + MenuBarHeight());
    LayOutClientArea();
}

void TForm::SetMenu(TMainMenu* menu) {
    const int clientHeight = ClientHeight();
    menu_ = menu;
    if (menu_ != nullptr && menuBar_ == nullptr) {
        menuBar_ = new QMenuBar(this);
        // The bar is ours on every desktop, so the client area's size is known.
        menuBar_->setNativeMenuBar(false);
    }
    if (menuBar_ != nullptr) {
        menuBar_->clear();
        menuBar_->setVisible(menu_ != nullptr);
    }
    if (menu_ != nullptr)
        menu_->AttachTo(menuBar_);
    // The client area keeps its size; the window grows by the bar.
    SetClientSize(width(), clientHeight);
}

void TForm::Resize() {
    if (OnResize)
        zoetrel::DispatchEvent([this] { OnResize(this); });
}

void TForm::resizeEvent(QResizeEvent* event) {
    TControl::resizeEvent(event);
    LayOutClientArea();
    // Only a real change of size counts (see setVisible).
    if (size() == reportedSize_)
        return;
    reportedSize_ = size();
    Resize();
}

void TForm::setVisible(bool visible) {
    if (visible && !shown_ && !isVisible()) {
        shown_ = true;
        // Showing does not change the size: the resize the toolkit sends with the first show
        // is no resize, and must not place a picture that OnShow has just opened.
        LayOutClientArea();
        reportedSize_ = size();
        GiveControlsTheFont();
        if (OnShow)
            zoetrel::DispatchEvent([this] { OnShow(this); });
        CenterOnDesktop();
    }
    TControl::setVisible(visible);
}

void TForm::CenterOnDesktop() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    // The virtual geometry spans every screen of the desktop.
    const QRect desktop = screen->virtualGeometry();
    move(desktop.left() + (desktop.width() - width()) / 2,
         desktop.top() + (desktop.height() - height()) / 2);
}

void TForm::DragAcceptFiles(bool accept) {
    setAcceptDrops(accept);
}

QStringList zoetrel::DroppedFiles(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.append(zoetrel::LocalFileOfUrl(url));
    }
    return paths;
}

void TForm::dragEnterEvent(QDragEnterEvent* event) {
    if (zoetrel::DroppedFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TForm::dragMoveEvent(QDragMoveEvent* event) {
    if (zoetrel::DroppedFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TForm::dropEvent(QDropEvent* event) {
    const QStringList paths = zoetrel::DroppedFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    // Copy, never move: the source keeps its files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The drag ends first (the source gets its answer); the files are handled right after, from
    // the event loop, so an error box cannot hold the source mid-drag.
    QMetaObject::invokeMethod(
        this, [this, paths] { DeliverDrop(paths); }, Qt::QueuedConnection);
}

void TForm::changeEvent(QEvent* event) {
    TControl::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        GiveControlsTheFont();
}

void TForm::GiveControlsTheFont() {
    // Under a style sheet a control does not inherit its window's font but takes the
    // application's, a wider face than the layout was made for ("1000" cut in a box, labels
    // running into their sliders). So each control is given the window's font outright.
    const QFont windowFont = font();
    for (QWidget* control : findChildren<QWidget*>()) {
        if (control->isWindow())
            continue;
        QFont own = windowFont;
        // What a control set for itself (a label's letter spacing) stays.
        if (control->font().resolveMask() & QFont::LetterSpacingResolved)
            own.setLetterSpacing(control->font().letterSpacingType(),
                                 control->font().letterSpacing());
        if (control->font() != own)
            control->setFont(own);
    }
}

void TForm::SetKeyboardMenu(TPopupMenu* menu, QWidget* anchor) {
    keyboardMenu_ = menu;
    keyboardMenuAnchor_ = anchor;
}

void TForm::RequestContextMenu() {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr || target->window() != this)
        target = this;
    const QPoint local = target->rect().center();
    // Sent, not posted: it travels up from the focused control to the first one with a menu.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, local, target->mapToGlobal(local),
                            QApplication::keyboardModifiers());
    QApplication::sendEvent(target, &event);
}

void TForm::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() != QContextMenuEvent::Keyboard || keyboardMenu_ == nullptr) {
        TControl::contextMenuEvent(event);
        return;
    }
    QWidget* anchor = keyboardMenuAnchor_ != nullptr ? keyboardMenuAnchor_ : this;
    zoetrel::PopupAt(keyboardMenu_, anchor->mapToGlobal(anchor->rect().center()));
    event->accept();
}

void TForm::DeliverDrop(const QStringList& paths) {
    zoetrel::DropHandle drop(paths);
    if (OnDropFiles)
        zoetrel::DispatchEvent([this, &drop] { OnDropFiles(drop); });
    if (!drop.Finished())
        drop.Finish();
}

QFont zoetrel::NearestFont(const QString& family, int pointSize) {
    // Narrow humanist sans faces first: they set text closest to the classic dialog font.
    static const QStringList kNearest = {
        QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
        QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
    const QStringList installed = QFontDatabase::families();
    QString chosen = family;
    if (!installed.contains(family, Qt::CaseInsensitive)) {
        for (const QString& candidate : kNearest) {
            if (installed.contains(candidate, Qt::CaseInsensitive)) {
                chosen = candidate;
                break;
            }
        }
    }
    QFont font(chosen);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(pointSize);
    return font;
}
