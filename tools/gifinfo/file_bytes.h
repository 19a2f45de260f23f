// A whole file's bytes, mapped where the system allows and read into memory otherwise, refusing
// sizes beyond a bound.
#pragma once

#include "platform/mapped_file.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace gifinfo {

/// A file's bytes: mapped (no copy, safe if the file shrinks meanwhile), or a copy.
struct FileBytes {
    zoetrel::MappedFile mapped;
    std::vector<std::uint8_t> copy;
    std::span<const std::uint8_t> bytes;
    /// Another program shortened the file while it was read: the lost bytes read as zeros.
    bool changed() const { return mapped.Changed(); }
};

/// Maps or reads `path` into `out`. Returns false with a sentence in `error` when the file
/// cannot be read or holds more than `max_bytes`.
bool read_file(const std::filesystem::path& path, std::uint64_t max_bytes, FileBytes& out,
               std::string& error);

} // namespace gifinfo
