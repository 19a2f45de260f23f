// Windows: a temporary file beside the target, written, committed, closed and moved over it.
#include "platform/sys/replace_file.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <string>
#include <sys/stat.h>
#include <windows.h>
// The system's ReplaceFile (ReplaceFileA or ReplaceFileW) is a macro that would rename ours.
#undef ReplaceFile

namespace zoetrel {

namespace {

// Writes a complete new file beside the target and gives it the target's name as the last step.
// `reason` holds the first error: later steps are skipped once it is set, except the close, and
// the temporary file is then removed. The helpers report through errno, which is read before
// another call can change it.
bool WriteAll(int descriptor, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // _write returns its count as an int, so a chunk must stay below 2^31: 2.5 GiB goes out as
        // 1, 1 and 0.5 GiB.
        const unsigned chunk = unsigned(size < (1u << 30) ? size : (1u << 30));
        const int count = ::_write(descriptor, data, chunk);
        if (count <= 0) {
            if (count == 0)
                errno = EIO;
            return false;
        }
        data += count;
        size -= std::size_t(count);
    }
    return true;
}

int CreateTemporary(const std::filesystem::path& file, std::filesystem::path& temporary) {
    const std::wstring stem =
        L"." + file.filename().wstring() + L"." + std::to_wstring(::_getpid());
    // _O_EXCL refuses a name already in use, so a leftover is passed over, not overwritten:
    // "-0.part" taken leads to "-1.part".
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = file.parent_path() / (stem + L"-" + std::to_wstring(attempt) + L".part");
        const int descriptor =
            ::_wopen(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                     _S_IREAD | _S_IWRITE);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

} // namespace

int ReplaceFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    std::filesystem::path temporary;
    const int descriptor = CreateTemporary(file, temporary);
    if (descriptor < 0)
        return errno;
    int reason = WriteAll(descriptor, bytes.data(), bytes.size()) ? 0 : errno;
    if (reason == 0 && ::_commit(descriptor) != 0)
        reason = errno;
    if (::_close(descriptor) != 0 && reason == 0)
        reason = errno;
    // MoveFileExW does not report through errno, so one fixed value stands for its failures.
    if (reason == 0 && !MoveFileExW(temporary.c_str(), file.c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        reason = EACCES;
    if (reason != 0)
        ::_wunlink(temporary.c_str());
    return reason;
}

} // namespace zoetrel
