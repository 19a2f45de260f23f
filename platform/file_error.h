// The user-facing wording of picture files that cannot be read.
#pragma once

#include "platform/regular_file.h"

#include <QString>

class QFile;

namespace zoetrel {

/// Opens `path` for reading when it is a regular file. A named pipe, device, socket or folder is
/// refused at once, never waited on. Throws EInvalidGraphic with CannotOpenMessage()'s wording
/// otherwise ("...: it is a named pipe, not a file.").
RegularFile OpenPictureFile(const QString& path);

/// Reads all of `file` (file.Size() bytes, from its start) into `data`. Throws EInvalidGraphic
/// with CannotOpenMessage()'s wording when it fails: "the file changed while it was read" when
/// another program shortened the file meanwhile.
void ReadPictureFile(RegularFile& file, const QString& path, void* data);

/// Opens `path` with OpenPictureFile() into `device`, for readers that stream from a QFile.
void OpenPictureFile(QFile& device, const QString& path);

/// "Cannot open the picture file "<path>": <reason>." for a file that could not be opened or
/// read; the reason says whether it is missing or unreadable.
QString CannotOpenMessage(const QString& path, const QFile& file);
/// The same with the reason given, lower case and without a full stop.
QString CannotOpenMessage(const QString& path, const QString& reason);

/// "The picture file "<path>" is not valid: <reason>." for data that cannot be decoded.
QString InvalidPictureMessage(const QString& path, const QString& reason);

} // namespace zoetrel
