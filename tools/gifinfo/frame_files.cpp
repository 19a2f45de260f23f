// Writes composited canvases as numbered PNG files with Qt's image writer.
#include "frame_files.h"

#include <QImage>
#include <QImageWriter>
#include <QString>

#include <cstdio>
#include <system_error>

namespace gifinfo {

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
    QImageWriter writer(QString::fromStdU16String(file.u16string()), "png");
    if (!writer.write(image)) {
        error = writer.errorString().toStdString();
        return false;
    }
    return true;
}

} // namespace gifinfo
