// Writes composited canvases as numbered PNG files with Qt's image writer.
#include "frame_files.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace gifinfo {

namespace {

bool write_all(int descriptor, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::write(descriptor, data, size);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            if (count == 0) {
                errno = EIO; // the system took nothing and named no reason
            }
            return false;
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// A new file beside `file`, named after it and this process, so the final name never shows a
// partial picture. Returns its descriptor, or -1 with errno set.
int create_temporary(const std::filesystem::path& file, std::filesystem::path& temporary) {
    const std::string stem = "." + file.filename().string() + "." + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = file.parent_path() / (stem + "-" + std::to_string(attempt) + ".part");
        const int descriptor =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    return -1; // errno is EEXIST
}

// Puts `bytes` at `file` whole or not at all: written to a temporary file in the same folder,
// then renamed over `file`. A failure removes the temporary file and names the system's reason.
bool replace_file(const std::filesystem::path& file, const QByteArray& bytes, std::string& error) {
    std::filesystem::path temporary;
    const int descriptor = create_temporary(file, temporary);
    if (descriptor < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = write_all(descriptor, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    int reason = ok ? 0 : errno;
    // Some file systems report a lack of space only when the file is closed.
    if (::close(descriptor) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (ok && ::rename(temporary.c_str(), file.c_str()) != 0) {
        ok = false;
        reason = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        error = std::strerror(reason);
    }
    return ok;
}

} // namespace

std::string frame_file_name(std::uint32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%03u.png", static_cast<unsigned>(index) + 1u);
    return name;
}

bool make_folder(const std::filesystem::path& dir, std::string& error) {
    std::error_code code;
    std::filesystem::create_directories(dir, code);
    if (code) {
        error = "cannot create the folder: " + code.message();
        return false;
    }
    if (!std::filesystem::is_directory(dir, code)) {
        error = "it is not a folder";
        return false;
    }
    return true;
}

bool write_frame_png(const gif::Compositor& canvas, const std::filesystem::path& file,
                     std::string& error) {
    // Engine pixels are native 0xAARRGGBB with transparent as 0 and every drawn pixel opaque,
    // which is exactly ARGB32 (and valid premultiplied too). The image borrows the canvas.
    const QImage image(reinterpret_cast<const uchar*>(canvas.pixels()),
                       static_cast<int>(canvas.width()), static_cast<int>(canvas.height()),
                       static_cast<qsizetype>(canvas.width()) * 4, QImage::Format_ARGB32);
    // Encoded in memory first: Qt's file devices lose the system's reason for a failed write.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        error = writer.errorString().toStdString();
        return false;
    }
    return replace_file(file, png, error);
}

} // namespace gifinfo
