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

/// Writes `image` in the format its name asks for (PNG, BMP, JPEG or WebP; any other name gets
/// ".png" added and is written as PNG, transparency kept), whole or not at all: a failure (a
/// folder not writable, a full disk) leaves an existing file as it was and no partial file.
/// Returns the path written. Raises zoetrel::Exception with a message for the user, with the
/// system's reason, on failure.
QString SaveImage(const QImage& image, const QString& path);

/// Puts `image` on the clipboard.
void CopyImageToClipboard(const QImage& image);

} // namespace zoetrel
