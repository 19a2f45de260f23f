// ExportDialog: where to export a picture's frames and which of them; ProgressBox: long work.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QProgressDialog;
class QWidget;

namespace zoetrel {

/// Asks, modally, for a target (a folder for frame files, a file for an animation) and a range
/// of frames numbered from 1.
class ExportDialog : public QObject {
    Q_OBJECT
public:
    enum class Kind { frames, animation };
    ExportDialog(Kind kind, QWidget* owner);

    Kind GetKind() const { return kind_; }
    /// Frames the file has: the highest a range may end at.
    int Frames() const { return frames_; }
    void SetFrames(int value) { frames_ = value; }
    int First() const { return first_; }
    void SetFirst(int value) { first_ = value; }
    int Last() const { return last_; }
    void SetLast(int value) { last_ = value; }
    /// The folder (frames) or file (animation) proposed before, and chosen after Execute().
    QString Target() const { return target_; }
    void SetTarget(const QString& value) { target_ = value; }

    /// True when the user chose; then 1 <= First() <= Last() <= Frames().
    bool Execute();

    /// Test seam: replaces the modal dialog; the hook sets the fields and returns the answer.
    using ExecuteHook = std::function<bool(ExportDialog& dialog)>;
    static void SetExecuteHookForTesting(ExecuteHook hook);

private:
    Kind kind_;
    QWidget* owner_;
    int frames_ = 0;
    int first_ = 1;
    int last_ = 0;
    QString target_;
};

/// A progress bar with Cancel, shown while work goes on elsewhere; not modal.
class ProgressBox : public QObject {
    Q_OBJECT
public:
    ProgressBox(const QString& text, QWidget* owner, std::function<void()> cancel);
    ~ProgressBox() override;
    void SetProgress(int done, int total);

private:
    QPointer<QProgressDialog> dialog_;
};

} // namespace zoetrel
