// A whole file's bytes: mapped where the system allows, read into memory otherwise.
#pragma once

#include "platform/sys/mapped_file.h"
#include "platform/sys/regular_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace zoetrel {

/// A regular file's bytes, held for as long as this object lives: mapped (no copy, no anonymous
/// memory, safe if another program shortens the file meanwhile), or, where the file cannot be
/// mapped, read into a block of large pages.
class FileBytes {
public:
    enum class Status { ok, cannotRead, tooLarge, noMemory };

    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    /// Opens `path` (a regular file only, never waited on) and maps or reads it. A file of more
    /// than `maxBytes` is refused before anything is read. After `cannotRead`, Problem() and
    /// Reason() say why.
    Status Open(const std::filesystem::path& path, std::uint64_t maxBytes);

    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    /// True once a page that another program cut off the file was read (as zeros).
    bool Changed() const { return mapped_.Changed(); }
    FileProblem Problem() const { return problem_; }
    /// What went wrong, for a user, as RegularFile::Reason() says it.
    std::string Reason() const { return FileProblemReason(problem_, error_); }

private:
    MappedFile mapped_;
    std::uint8_t* copy_ = nullptr;
    std::size_t copySize_ = 0;
    std::span<const std::uint8_t> bytes_;
    FileProblem problem_ = FileProblem::none;
    int error_ = 0;
};

} // namespace zoetrel
