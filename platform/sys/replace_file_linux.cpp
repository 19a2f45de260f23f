// Linux: a temporary file beside the target, written, synced, closed and renamed over it.
#include "platform/sys/replace_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zoetrel {

namespace {

bool WriteAll(int descriptor, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::write(descriptor, data, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (count == 0)
                errno = EIO; // the system took nothing and named no reason
            return false;
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// A new file beside `file`, named after it and this process, so the final name never shows a
// partial file. Returns its descriptor, or -1 with errno set.
int CreateTemporary(const std::filesystem::path& file, std::filesystem::path& temporary) {
    // Built by appending: GCC 12 at -O3 misreads a chain of string additions (-Wrestrict).
    std::string stem = ".";
    stem += file.filename().string();
    stem += '.';
    stem += std::to_string(::getpid());
    stem += '-';
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        name += std::to_string(attempt);
        name += ".part";
        temporary = file.parent_path() / name;
        const int descriptor =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1; // errno is EEXIST
}

} // namespace

int ReplaceFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    std::filesystem::path temporary;
    const int descriptor = CreateTemporary(file, temporary);
    if (descriptor < 0)
        return errno;
    int reason = WriteAll(descriptor, bytes.data(), bytes.size()) ? 0 : errno;
    struct stat existing {};
    if (reason == 0 && ::stat(file.c_str(), &existing) == 0 &&
        ::fchmod(descriptor, existing.st_mode & 07777) != 0)
        reason = errno;
    // Some file systems report a lack of space only when the data reaches the disk, or when the
    // file is closed.
    if (reason == 0 && ::fsync(descriptor) != 0)
        reason = errno;
    if (::close(descriptor) != 0 && reason == 0)
        reason = errno;
    if (reason == 0 && ::rename(temporary.c_str(), file.c_str()) != 0)
        reason = errno;
    if (reason != 0)
        ::unlink(temporary.c_str());
    return reason;
}

} // namespace zoetrel
