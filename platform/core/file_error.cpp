// The user-facing wording of picture files that cannot be read.
#include "platform/core/file_error.h"

#include "platform/core/file_names.h"

#include "platform/core/exception.h"
#include "platform/sys/regular_file.h"
#include "platform/sys/replace_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zoetrel {

namespace {

// Fits a system or decoder text into the middle of a message: " Permission denied. " becomes
// "permission denied". Empty text stays empty, so callers supply their own fallback.
QString Sentence(QString reason) {
    reason = reason.trimmed();
    // The templates add the closing full stop themselves. A text of nothing but stops ends up
    // empty, hence the check before the first character is touched.
    while (reason.endsWith(u'.'))
        reason.chop(1);
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower();
    return reason;
}

} // namespace

QString CannotOpenMessage(const QString& path, const QString& reason) {
    // The two-argument arg() fills both places in one pass, so a path that itself contains "%2" is
    // left intact.
    return QStringLiteral("Cannot open the picture file \"%1\": %2.")
        .arg(QDir::toNativeSeparators(path), reason);
}

void OpenPictureFile(QFile& device, const QString& path) {
    RegularFile file = RegularFile::Open(NativePath(path));
    if (!file.IsOpen())
        throw EInvalidGraphic(CannotOpenMessage(path, QString::fromStdString(file.Reason())));
    // From here the descriptor belongs to this function until `device` takes it; AutoCloseHandle
    // then makes the QFile close it.
    const int descriptor = file.Release();
    if (!device.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        RegularFile::CloseReleased(descriptor); // QFile did not take it
        throw EInvalidGraphic(CannotOpenMessage(path, device));
    }
}

QString CannotOpenMessage(const QString& path, const QFile& file) {
    const QFileInfo info(path);
    QString reason;
    // These checks come before the QFile's own error text, so a missing file or a folder gets the
    // plainer reason.
    if (!info.exists())
        reason = QStringLiteral("the file does not exist");
    else if (info.isDir())
        reason = QStringLiteral("it is a folder");
    else
        reason = Sentence(file.errorString());
    if (reason.isEmpty())
        reason = QStringLiteral("it cannot be read");
    return CannotOpenMessage(path, reason);
}

QString ReplaceFileWith(const QString& path, const QByteArray& bytes) {
    // The bytes are passed as a pointer and length into `bytes`, without a copy.
    const int error =
        ReplaceFile(NativePath(path), {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                       std::size_t(bytes.size())});
    return error == 0 ? QString()
                      : QString::fromStdString(FileProblemReason(FileProblem::system, error));
}

// Unlike the CannotOpenMessage overload that takes a reason, this one tidies `reason` itself.
QString InvalidPictureMessage(const QString& path, const QString& reason) {
    QString why = Sentence(reason);
    if (why.isEmpty())
        why = QStringLiteral("its data cannot be decoded");
    return QStringLiteral("The picture file \"%1\" is not valid: %2.")
        .arg(QDir::toNativeSeparators(path), why);
}

} // namespace zoetrel
