// The user-facing wording of picture files that cannot be read.
#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace zoetrel {

/// Opens `path` into `device` when it is a regular file, for readers that stream from a QFile.
/// A named pipe, device, socket or folder is refused at once, never waited on. Throws
/// EInvalidGraphic with CannotOpenMessage()'s wording otherwise ("...: it is a named pipe, not
/// a file.").
void OpenPictureFile(QFile& device, const QString& path);

/// "Cannot open the picture file "<path>": <reason>." for a file that could not be opened or
/// read; the reason says whether it is missing or unreadable.
QString CannotOpenMessage(const QString& path, const QFile& file);
/// The same with the reason given, lower case and without a full stop.
QString CannotOpenMessage(const QString& path, const QString& reason);

/// Puts `bytes` at `path` whole or not at all (see zoetrel::ReplaceFile): `path` is either as it
/// was or holds all of them. Returns "" or the system's reason, lower case and without a full
/// stop ("no space left on device").
QString ReplaceFileWith(const QString& path, const QByteArray& bytes);

/// "The picture file "<path>" is not valid: <reason>." for data that cannot be decoded.
QString InvalidPictureMessage(const QString& path, const QString& reason);

} // namespace zoetrel
