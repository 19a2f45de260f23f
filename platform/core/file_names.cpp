// File names as the OS gives them: bytes that need not be UTF-8, carried in a QString without loss.
#include "platform/core/file_names.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zoetrel {

namespace {
constexpr char16_t kEscapeBase = 0xDC00; // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

// Length of the valid UTF-8 sequence at `at`, or 0 when it is not one.
qsizetype ValidSequence(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}
} // namespace

QString DecodeFileName(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = ValidSequence(bytes, at);
        if (length == 0) {
            name.append(QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[at]))));
            ++at;
            continue;
        }
        name.append(QString::fromUtf8(bytes.constData() + at, length));
        at += length;
    }
    return name;
}

QByteArray EncodeFileName(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0; // the run of ordinary text not yet written
    const auto flush = [&](qsizetype end) {
        if (end > start)
            bytes.append(QStringView(name).mid(start, end - start).toUtf8());
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        const bool escaped = unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
        // Only a lone low surrogate is an escape; one that ends a pair is part of a character.
        if (!escaped || (i > 0 && name.at(i - 1).isHighSurrogate()))
            continue;
        flush(i);
        bytes.append(static_cast<char>(unit - kEscapeBase));
        start = i + 1;
    }
    flush(name.size());
    return bytes;
}

std::filesystem::path NativePath(const QString& name) {
#ifdef Q_OS_WIN
    return std::filesystem::path(name.toStdWString());
#else
    return std::filesystem::path(EncodeFileName(name).toStdString());
#endif
}

QString NameOf(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.native());
#else
    return DecodeFileName(QByteArray::fromStdString(path.native()));
#endif
}

QString LocalFileOfUrl(const QUrl& url) {
    if (!url.isLocalFile())
        return QString();
#ifdef Q_OS_WIN
    // Names are UTF-16 there, whole in the URL; its path ("/C:/x") is not a file name.
    return url.toLocalFile();
#else
    // The encoded path keeps every byte that is not UTF-8 as %XX; decode those ourselves.
    const QString local = url.toLocalFile();
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    const QString exact = DecodeFileName(QByteArray::fromPercentEncoding(encoded));
    // A UNC-style host (file://server/x) is left to the toolkit, as is any name already whole.
    if (!url.host().isEmpty() || EncodeFileName(local) == EncodeFileName(exact))
        return local;
    return exact;
#endif
}

bool IsNonFile(const QString& path) {
#if defined(Q_OS_UNIX)
    struct stat info {};
    if (::stat(EncodeFileName(path).constData(), &info) != 0)
        return false;
    return !S_ISREG(info.st_mode);
#else
    const QFileInfo info(path);
    return info.exists() && !info.isFile();
#endif
}

} // namespace zoetrel
