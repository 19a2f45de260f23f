// File names as the OS gives them: bytes that need not be UTF-8, carried in a QString without loss.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <vector>

class QFile;
class QUrl;

namespace zoetrel {

/// The name for these bytes: UTF-8 decoded where it is valid; each byte of an invalid sequence
/// becomes one lone surrogate U+DC80 + (byte - 0x80), so EncodeFileName gives the same bytes back.
/// (Qt's own QFile::decodeName puts U+FFFD there, and the file can no longer be found.)
QString DecodeFileName(const QByteArray& bytes);
/// The exact bytes of a name made by DecodeFileName; for other text, its UTF-8 form.
QByteArray EncodeFileName(const QString& name);
/// The path the OS takes for `name`: its exact bytes (EncodeFileName) on Linux, its UTF-16
/// text on Windows.
std::filesystem::path NativePath(const QString& name);
/// The name of a path the OS gave: NativePath's inverse.
QString NameOf(const std::filesystem::path& path);

/// The local file a file: URL names, its percent-encoded bytes kept as they are; "" for others.
QString LocalFileOfUrl(const QUrl& url);

/// Whether `path` (exact bytes, symbolic links followed) names something that is there but is no
/// regular file: a folder, a FIFO, a device.
bool IsNonFile(const QString& path);

} // namespace zoetrel
