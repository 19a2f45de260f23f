// MappedFile: a regular file's bytes mapped read-only, safe against the file shrinking meanwhile.
#pragma once

#include "platform/sys/regular_file.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace zoetrel {

/// The bytes of a file opened by RegularFile::Open(), mapped instead of copied: a big file costs
/// no copy and no anonymous memory, and its first frame can be decoded before the rest is read
/// from disk. Another program may shorten the file while it is mapped; reading a page it lost
/// would raise SIGBUS and end the process. A guard catches that fault inside mapped files only
/// and maps a page of zeros there instead: the reader then sees damaged data (which the GIF
/// engine reports) and Changed() says what happened. Faults anywhere else go on to whatever
/// handled them before.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    /// Maps all of `file`. False when the system or the guard cannot take it (the caller then
    /// reads the file instead); an empty file maps to no bytes.
    bool Map(const RegularFile& file);

    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
    /// True once a page the file lost was read (as zeros).
    bool Changed() const;

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    int slot_ = -1; ///< the guard's record of this mapping
};

} // namespace zoetrel
