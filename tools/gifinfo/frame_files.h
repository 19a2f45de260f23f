// Writes composited canvases as numbered PNG files.
#pragma once

#include "gif/gif.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace gifinfo {

/// The file of the frame at `index` (from 0), named by its number from 1 as every line of
/// gifinfo counts: "frame-001.png", "frame-002.png", ... (more digits past 999).
std::string frame_file_name(std::uint32_t index);

/// Creates `dir` with its parents when missing. Returns false with a sentence in `error`.
bool make_folder(const std::filesystem::path& dir, std::string& error);

/// Writes the canvas as an RGBA PNG, transparency kept: to a temporary name in the same folder,
/// renamed to `file` once complete, so a failure (a full disk) leaves no partial file. Returns
/// false with the system's reason in `error` ("No space left on device").
bool write_frame_png(const gif::Compositor& canvas, const std::filesystem::path& file,
                     std::string& error);

} // namespace gifinfo
