// Command line of gifinfo: what to do with which file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace gifinfo {

enum class Mode { report, frames, time, help };

/// Frames by their numbers from 1, both ends included.
struct FrameRange {
    std::uint32_t first = 1;
    std::uint32_t last = 1;
    bool holds(std::uint32_t number) const { return number >= first && number <= last; }
};

struct Options {
    Mode mode = Mode::report;
    std::string file;
    std::string frames_dir;          ///< only for Mode::frames
    unsigned threads = 1;            ///< threads decoding frames; 1 decodes as it composites
    std::string export_webp;         ///< empty: no WebP export
    std::string export_gif;          ///< empty: no GIF export
    std::optional<FrameRange> range; ///< the frames written and exported; none: all
    bool exports() const { return !export_webp.empty() || !export_gif.empty(); }
};

/// Parses the arguments after the program name. On a usage mistake returns nothing and sets
/// `error` to a sentence for the user.
std::optional<Options> parse_options(std::span<const char* const> args, std::string& error);

/// The text printed by --help.
const char* usage_text();

} // namespace gifinfo
