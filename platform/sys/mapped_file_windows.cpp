// Windows: a file mapped read-only. No guard is needed: while a view of a file is mapped, Windows
// refuses to make the file shorter (ERROR_USER_MAPPED_FILE), so no page it maps can be lost.
#include "platform/sys/mapped_file.h"

#include <io.h>
#include <limits>
#include <windows.h>

namespace zoetrel {

MappedFile::~MappedFile() {
    if (data_ != nullptr)
        UnmapViewOfFile(data_);
}

bool MappedFile::Map(const RegularFile& file) {
    if (file.Descriptor() < 0)
        return false;
    if (file.Size() == 0)
        return true;
    if (file.Size() > std::numeric_limits<std::size_t>::max())
        return false;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.Descriptor()));
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // The size is the one RegularFile saw: a file grown since maps only what was there then.
    const std::uint64_t size = file.Size();
    HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, DWORD(size >> 32),
                                        DWORD(size & 0xffffffffu), nullptr);
    if (mapping == nullptr)
        return false;
    void* data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<std::size_t>(size));
    // The view keeps the mapping alive.
    CloseHandle(mapping);
    if (data == nullptr)
        return false;
    data_ = static_cast<const std::uint8_t*>(data);
    size_ = static_cast<std::size_t>(size);
    return true;
}

bool MappedFile::Changed() const {
    return false;
}

} // namespace zoetrel
