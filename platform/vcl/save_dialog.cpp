// TSavePictureDialog: the modal save-as dialog, and writing a picture to a file safely.
#include "platform/vcl/save_dialog.h"

#include "platform/core/exception.h"
#include "platform/core/file_error.h"
#include "platform/vcl/dialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

namespace {
TSavePictureDialog::ExecuteHook& ExecuteHookSlot() {
    static TSavePictureDialog::ExecuteHook hook;
    return hook;
}
} // namespace

bool TSavePictureDialog::Execute() {
    if (ExecuteHookSlot())
        return ExecuteHookSlot()(*this);
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(zoetrel::NameFiltersOf(filter_));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    if (!fileName_.isEmpty()) {
        const QFileInfo proposed(fileName_);
        dialog.setDirectory(proposed.absolutePath());
        dialog.selectFile(proposed.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName_ = dialog.selectedFiles().constFirst();
    return true;
}

void TSavePictureDialog::SetExecuteHookForTesting(ExecuteHook hook) {
    ExecuteHookSlot() = std::move(hook);
}

namespace zoetrel {

namespace {

// The format a file's name asks for, among those the viewer writes; "" for any other.
QByteArray FormatOfName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    QByteArray format;
    if (suffix == QLatin1String("png") || suffix == QLatin1String("bmp"))
        format = suffix.toLatin1();
    else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        format = "jpeg";
    else if (suffix == QLatin1String("webp"))
        format = "webp";
    return QImageWriter::supportedImageFormats().contains(format) ? format : QByteArray();
}

} // namespace

QString SaveImage(const QImage& image, const QString& path) {
    // A name whose format is not written gets ".png", so that no file's content contradicts its
    // name.
    QByteArray format = FormatOfName(path);
    const QString target = format.isEmpty() ? path + QStringLiteral(".png") : path;
    if (format.isEmpty())
        format = "png";
    auto fail = [&target](const QString& reason) {
        throw zoetrel::Exception(QStringLiteral("Cannot save the frame as \"%1\": %2.")
                                     .arg(QDir::toNativeSeparators(target), reason));
    };
    // Encoded in memory first, then put in place whole: a full disk leaves the old file as it
    // was, and its reason is the system's own.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(format == "jpeg" ? image.convertToFormat(QImage::Format_RGB32) : image))
        fail(writer.errorString());
    if (const QString reason = ReplaceFileWith(target, bytes); !reason.isEmpty())
        fail(reason);
    return target;
}

void CopyImageToClipboard(const QImage& image) {
    QApplication::clipboard()->setImage(image);
}

} // namespace zoetrel
