// Frame inspection: pause, step, see where you are, and take a frame out of a shown GIF.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class TForm1;
class TGIFImage;
class TMenuItem;
class TSavePictureDialog;
class QKeySequence;

namespace zoetrel {

class FrameOverlay;
class KeyCommands;

/// Commands on keys that no control of the window uses (P, Space, ".", ",", Ctrl+S, Ctrl+C)
/// and at the end of the picture's context menu, with a small caption over the picture that
/// says which frame is shown. The window's own controls and handlers are left as they are.
class FrameInspection : public QObject {
    Q_OBJECT
public:
    explicit FrameInspection(TForm1& form);

    void TogglePause();
    void StepForward();
    void StepBack();
    /// Asks where to save the frame shown, at the picture's natural size, as PNG.
    void SaveFrame();
    void CopyFrame();
    /// Shows `text` in the caption for a moment, as after a step.
    void ShowNote(const QString& text);

    /// The caption's text for the frame shown, e.g. "12 / 380 · 0:01.24".
    QString WhereText() const;
    const FrameOverlay* Overlay() const { return overlay_; }
    TSavePictureDialog* SaveDialog() const { return saveDialog_; }

private:
    TGIFImage* Gif() const;
    void PictureChanged();
    void PlayStateChanged();
    void FrameChanged();
    TMenuItem* AddItem(const QString& caption, const QKeySequence& keys,
                       void (FrameInspection::*command)());

    TForm1& form_;
    FrameOverlay* overlay_;
    KeyCommands* keys_;
    TSavePictureDialog* saveDialog_;
    TMenuItem* pause_ = nullptr;
    QList<TMenuItem*> items_;
    QPointer<TGIFImage> watched_; ///< the GIF whose play state is followed
};

/// Gives `form` its frame inspection commands.
FrameInspection* AttachFrameInspection(TForm1& form);

} // namespace zoetrel
