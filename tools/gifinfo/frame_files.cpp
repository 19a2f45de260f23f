// Writes composited canvases as numbered PNG files with Qt's image writer.
#include "frame_files.h"

#include "platform/sys/replace_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstdio>
#include <cstring>
#include <system_error>

namespace gifinfo {

namespace {

// Puts `bytes` at `file` whole or not at all; a failure names the system's reason.
bool replace_file(const std::filesystem::path& file, const QByteArray& bytes, std::string& error) {
    const int reason =
        zoetrel::ReplaceFile(file, {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                    std::size_t(bytes.size())});
    if (reason != 0)
        error = std::strerror(reason);
    return reason == 0;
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
