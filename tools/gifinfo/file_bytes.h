// Reads a whole file into memory, refusing sizes beyond a bound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gifinfo {

/// Reads `path` into `bytes`. Returns false with a sentence in `error` when the file cannot be
/// read or holds more than `max_bytes`.
bool read_file(const std::filesystem::path& path, std::uint64_t max_bytes,
               std::vector<std::uint8_t>& bytes, std::string& error);

} // namespace gifinfo
