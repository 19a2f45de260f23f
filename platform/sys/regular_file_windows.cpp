// Windows: opening a regular file (not a device such as CON, nor a pipe), and reading it whole.
#include "platform/sys/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

namespace zoetrel {

namespace {

FileProblem KindProblem(unsigned short mode) {
    if ((mode & _S_IFMT) == _S_IFREG)
        return FileProblem::none;
    if ((mode & _S_IFMT) == _S_IFDIR)
        return FileProblem::folder;
    if ((mode & _S_IFMT) == _S_IFIFO)
        return FileProblem::namedPipe;
    if ((mode & _S_IFMT) == _S_IFCHR)
        return FileProblem::device;
    return FileProblem::notAFile;
}

} // namespace

RegularFile::~RegularFile() {
    if (descriptor_ >= 0)
        ::_close(descriptor_);
}

void RegularFile::CloseReleased(int descriptor) {
    if (descriptor >= 0)
        ::_close(descriptor);
}

RegularFile RegularFile::Open(const std::filesystem::path& path) {
    RegularFile file;
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    if (status.type() == std::filesystem::file_type::not_found) {
        file.Fail(FileProblem::missing);
        return file;
    }
    if (std::filesystem::is_directory(status)) {
        file.Fail(FileProblem::folder);
        return file;
    }
    // Opening a pipe or a device does not wait on Windows; its kind is checked once open.
    const int descriptor = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0) {
        const int error = errno;
        file.Fail(error == ENOENT ? FileProblem::missing : FileProblem::system, error);
        return file;
    }
    file.descriptor_ = descriptor;
    struct _stat64 info {};
    if (::_fstat64(descriptor, &info) != 0) {
        file.Fail(FileProblem::system, errno);
    } else if (const FileProblem kind = KindProblem(info.st_mode); kind != FileProblem::none) {
        file.Fail(kind);
    }
    if (file.problem_ != FileProblem::none) {
        ::_close(std::exchange(file.descriptor_, -1));
        return file;
    }
    file.size_ = static_cast<std::uint64_t>(info.st_size);
    return file;
}

bool RegularFile::ReadAll(void* out) {
    if (descriptor_ < 0)
        return false;
    if (::_lseeki64(descriptor_, 0, SEEK_SET) != 0) {
        Fail(FileProblem::system, errno);
        return false;
    }
    auto* to = static_cast<char*>(out);
    std::uint64_t done = 0;
    while (done < size_) {
        const auto chunk = static_cast<unsigned>(std::min<std::uint64_t>(size_ - done, 1u << 20));
        // The system's read does not fault pages in: a block committed on its first write
        // (AllocateLarge) would make it fail. One write per page commits them first.
        for (std::uint64_t page = 0; page < chunk; page += 4096)
            static_cast<volatile char*>(to)[done + page] = 0;
        const int got = ::_read(descriptor_, to + done, chunk);
        if (got < 0) {
            Fail(FileProblem::system, errno);
            return false;
        }
        if (got == 0) {
            Fail(FileProblem::changed);
            return false;
        }
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

} // namespace zoetrel
