// TSavePictureDialog: the modal save-as dialog, and writing a picture to a file safely.
#include "platform/vcl/save_dialog.h"

#include "platform/core/exception.h"
#include "platform/vcl/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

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

void SaveImageAsPng(const QImage& image, const QString& path) {
    QSaveFile file(path);
    auto fail = [&path](const QString& reason) {
        throw zoetrel::Exception(QStringLiteral("Cannot save the frame as \"%1\": %2.")
                                     .arg(QDir::toNativeSeparators(path), reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        const QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.cancelWriting();
        fail(reason);
    }
    if (!file.commit())
        fail(file.errorString());
}

void CopyImageToClipboard(const QImage& image) {
    QApplication::clipboard()->setImage(image);
}

} // namespace zoetrel
