// The next and the previous picture in the folder of the one shown.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class TForm1;

namespace zoetrel {

class KeyCommands;

/// Alt+Right and Alt+Left, and two items at the end of the picture's context menu, open the
/// next and the previous picture of the folder, in the order a file manager shows it, wrapping
/// at both ends. The folder is listed off the UI thread; opening goes through the window's own
/// OpenGif, as from the dialog. The window's controls and handlers are left as they are.
class PictureFolder : public QObject {
    Q_OBJECT
public:
    explicit PictureFolder(TForm1& form);

    /// Opens the picture `step` places (1 or -1) from the current one, once the folder is listed.
    void Go(int step);
    /// The file the next step goes from: the picture shown, or the last one tried.
    QString Current() const { return current_; }

    /// The pictures of `folder` that the viewer opens, not hidden, ordered as a file manager
    /// orders them: without regard to case, numbers within names compared as numbers. Full
    /// paths. Runs on any thread.
    static QStringList PicturesIn(const QString& folder);
    /// The picture `step` places from `current` in `pictures` (ordered as PicturesIn() orders
    /// them), wrapping; `current` need not be among them. Empty when `pictures` is.
    static QString Neighbour(const QStringList& pictures, const QString& current, int step);

signals:
    /// A step ended: the folder was listed and a picture was opened or failed to open.
    void stepped();

private:
    void Listed(int step, const QString& from, const QStringList& pictures);
    void PictureChanged();

    TForm1& form_;
    KeyCommands* keys_;
    QString current_;
    bool listing_ = false;
};

/// Gives `form` its folder commands.
PictureFolder* AttachPictureFolder(TForm1& form);

} // namespace zoetrel
