// The user-facing wording of picture files that cannot be read.
#pragma once

#include <QString>

class QFile;

/// "Cannot open the picture file "<path>": <reason>." for a file that could not be opened or
/// read; the reason says whether it is missing or unreadable.
QString CannotOpenMessage(const QString& path, const QFile& file);

/// "The picture file "<path>" is not valid: <reason>." for data that cannot be decoded.
QString InvalidPictureMessage(const QString& path, const QString& reason);
