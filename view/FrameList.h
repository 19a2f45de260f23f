// The frames window and the exports: every frame's facts, any frame on screen, frames taken out.
#pragma once

#include "platform/graphics/gif_image.h"
#include "platform/vcl/frames_window.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class TForm1;

namespace zoetrel {

class FrameInspection;
class KeyCommands;
class ProgressBox;
class ExportDialog;

/// "Frames..." (F), "Export frames..." and "Export as animation..." at the end of the picture's
/// context menu. Exports run on a thread of their own, one at a time, with a progress bar.
class FrameList : public QObject {
    Q_OBJECT
public:
    FrameList(TForm1& form, FrameInspection& inspection);
    ~FrameList() override;

    /// Opens (or raises) the window of this viewer window's frames.
    void ShowFrames();
    void ExportFrames();
    void ExportAnimation();
    /// Asks a running export to stop after the frame it is on.
    void CancelExport();
    bool Exporting() const { return worker_.joinable(); }

    FramesWindow* Window() const { return window_; }
    ExportDialog* FramesDialog() const { return framesDialog_; }
    ExportDialog* AnimationDialog() const { return animationDialog_; }

    /// Test seam: runs on the export's thread after each frame is done, with the frames done.
    void SetProgressHookForTesting(std::function<void(int done)> hook) {
        progressHook_ = std::move(hook);
    }

signals:
    /// An export ended; `text` says what was written.
    void exportFinished(const QString& text);

private:
    TGIFImage* Gif() const;
    void PictureChanged();
    void FrameChanged();
    void Choose(int index);
    /// Runs `work` on the export thread; its outcome's sentence is shown when it ends.
    void Run(const QString& title,
             std::function<QString(const std::function<bool(int, int)>&)> work);
    void Ended(const QString& text, bool failed);

    TForm1& form_;
    FrameInspection& inspection_;
    KeyCommands* keys_;
    QPointer<FramesWindow> window_;
    QPointer<TGIFImage> listed_;  ///< the picture whose frames the window lists
    QPointer<TGIFImage> watched_; ///< the picture whose steps are followed
    ExportDialog* framesDialog_;
    ExportDialog* animationDialog_;
    int stepTarget_ = -1; ///< the frame a step asked for, until it is shown
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> done_{0};
    std::atomic<int> total_{0};
    ProgressBox* progress_ = nullptr;
    std::function<void(int)> progressHook_;
};

/// Gives `form` the frames window and the exports.
FrameList* AttachFrameList(TForm1& form, FrameInspection& inspection);

} // namespace zoetrel
