// TSavePictureDialog: the modal save-as dialog, and writing a picture to a file safely.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QImage;

class TSavePictureDialog : public QObject {
    Q_OBJECT
public:
    explicit TSavePictureDialog(QObject* owner = nullptr) : QObject(owner) {}

    /// "description|pattern" pairs joined by "|", e.g. "PNG Image (*.png)|*.png".
    QString Filter() const { return filter_; }
    void SetFilter(const QString& value) { filter_ = value; }
    /// The name proposed (a full path) before, and the name chosen after Execute().
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& value) { fileName_ = value; }

    /// Shows the dialog modally (asking before it replaces a file); true when the user chose.
    bool Execute();

    /// Test seam: replaces the modal dialog; the hook sets FileName and returns the answer.
    using ExecuteHook = std::function<bool(TSavePictureDialog& dialog)>;
    static void SetExecuteHookForTesting(ExecuteHook hook);

private:
    QString filter_;
    QString fileName_;
};

namespace zoetrel {

/// Writes `image` as a PNG file, transparency kept: to a temporary name beside `path`, renamed
/// over it once complete, so a failure (a folder not writable, a full disk) leaves no partial
/// file. Raises zoetrel::Exception with a message for the user on failure.
void SaveImageAsPng(const QImage& image, const QString& path);

/// Puts `image` on the clipboard.
void CopyImageToClipboard(const QImage& image);

} // namespace zoetrel
