// The freedesktop pieces of making the viewer the default GIF program: its desktop entry and the
// default-application line of a mimeapps.list.
#pragma once

#include <string>

namespace setdefault {

/// The desktop file ID written and made the default.
inline constexpr const char* kDesktopFileId = "zoetrel.desktop";
/// The MIME type the viewer is made the default for.
inline constexpr const char* kMimeType = "image/gif";

/// Why `path` cannot be the viewer ("" when it can): empty, not valid UTF-8 or holding control
/// characters (neither can go into a desktop entry), not a full path, missing, not a regular
/// file, or not executable.
std::string CheckViewerPath(const std::string& path);

/// `text` for a message: well-formed UTF-8 as it is, every other byte and every control
/// character as \xNN.
std::string Printable(const std::string& text);

/// The Exec value that runs `path` on one file: the path as one argument, then %f. The path is
/// quoted when it holds a reserved character, following the Desktop Entry rules (escapes for
/// " ` $ \ inside the quotes, then the string-value escape of backslashes); a literal percent
/// sign is written %%.
std::string ExecLine(const std::string& path);

/// The whole desktop entry for the viewer at `path`.
std::string DesktopEntryText(const std::string& path);

/// `text` (a mimeapps.list, possibly empty) with `mimeType` set to `desktopId` in its
/// [Default Applications] group; every other line is kept byte for byte, line ends included.
std::string SetDefaultApplication(const std::string& text, const std::string& mimeType,
                                  const std::string& desktopId);

} // namespace setdefault
