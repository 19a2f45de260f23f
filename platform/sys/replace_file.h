// Putting a whole file in place of another: the old file or the new one, never a part of one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace zoetrel {

/// Writes `bytes` to a new file in `file`'s folder, makes sure they are on the disk, and only
/// then renames it over `file`, which keeps its permissions if it existed. On any failure the
/// new file is removed and `file` is as it was. Returns 0, or the system's error number (errno)
/// for FileProblemReason(FileProblem::system, ...).
int ReplaceFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

} // namespace zoetrel
