// Linux: opening a regular file without blocking, and reading it whole.
#include "platform/sys/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zoetrel {

namespace {

// Opens a path only when it leads to a regular file, and reads that file at the size it had on
// opening. Open() judges the kind first by path and then by descriptor, and records a failure
// through Fail() in an object that holds no descriptor. ReadAll() relies on the descriptor and
// size that a successful Open() stored.
FileProblem KindProblem(mode_t mode) {
    if (S_ISREG(mode))
        return FileProblem::none;
    if (S_ISDIR(mode))
        return FileProblem::folder;
    if (S_ISFIFO(mode))
        return FileProblem::namedPipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileProblem::device;
    if (S_ISSOCK(mode))
        return FileProblem::socket;
    return FileProblem::notAFile;
}

} // namespace

RegularFile::~RegularFile() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void RegularFile::CloseReleased(int descriptor) {
    if (descriptor >= 0)
        ::close(descriptor);
}

RegularFile RegularFile::Open(const std::filesystem::path& path) {
    RegularFile file;
    // Refuse what is plainly not a file before opening it: opening a device may act on it.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        // ENOTDIR means that an earlier part of the path is not a folder, as in "a.txt/b" where
        // a.txt is a file, so nothing can exist by that name.
        if (error == ENOENT || error == ENOTDIR)
            file.Fail(FileProblem::missing);
        else
            file.Fail(FileProblem::system, error);
        return file;
    }
    if (const FileProblem kind = KindProblem(info.st_mode); kind != FileProblem::none) {
        file.Fail(kind);
        return file;
    }
    // Not blocking: what is opened may have been swapped for a named pipe since.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        // ENXIO comes from opening a socket or a device with nothing behind it: the name exists,
        // but is no file.
        file.Fail(error == ENOENT  ? FileProblem::missing
                  : error == ENXIO ? FileProblem::notAFile
                                   : FileProblem::system,
                  error);
        return file;
    }
    file.descriptor_ = descriptor;
    // Overwrites `info`, so that the kind and size used below belong to the opened file.
    // Non-blocking mode has then done its work and is cleared for later reads.
    if (::fstat(descriptor, &info) != 0) {
        file.Fail(FileProblem::system, errno);
    } else if (const FileProblem kind = KindProblem(info.st_mode); kind != FileProblem::none) {
        file.Fail(kind);
    } else if (const int flags = ::fcntl(descriptor, F_GETFL);
               flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        file.Fail(FileProblem::system, errno);
    }
    if (file.problem_ != FileProblem::none) {
        ::close(std::exchange(file.descriptor_, -1));
        return file;
    }
    file.size_ = static_cast<std::uint64_t>(info.st_size);
    return file;
}

bool RegularFile::ReadAll(void* out) {
    if (descriptor_ < 0)
        return false;
    auto* to = static_cast<char*>(out);
    std::uint64_t done = 0;
    while (done < size_) {
        const std::uint64_t chunk = std::min<std::uint64_t>(size_ - done, std::uint64_t{1} << 30);
        // Reads at an explicit offset and leaves the descriptor's own position alone, so a second
        // call starts from the beginning again.
        const ssize_t got = ::pread(descriptor_, to + done, static_cast<std::size_t>(chunk),
                                    static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            Fail(FileProblem::system, errno);
            return false;
        }
        // The end came before size_ bytes were read; bytes added since opening are never asked
        // for.
        if (got == 0) {
            Fail(FileProblem::changed);
            return false;
        }
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

} // namespace zoetrel
