// A whole file's bytes for gifinfo, with gifinfo's wording of why a file cannot be read.
#pragma once

#include "platform/sys/file_bytes.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace gifinfo {

using FileBytes = zoetrel::FileBytes;

/// Maps or reads `path` into `out`. Returns false with a sentence in `error` when the file
/// cannot be read or holds more than `max_bytes`.
bool read_file(const std::filesystem::path& path, std::uint64_t max_bytes, FileBytes& out,
               std::string& error);

} // namespace gifinfo
