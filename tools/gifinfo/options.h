// Command line of gifinfo: what to do with which file.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace gifinfo {

enum class Mode { report, frames, time, help };

struct Options {
    Mode mode = Mode::report;
    std::string file;
    std::string frames_dir; ///< only for Mode::frames
    unsigned threads = 1;   ///< threads decoding frames; 1 decodes as it composites
};

/// Parses the arguments after the program name. On a usage mistake returns nothing and sets
/// `error` to a sentence for the user.
std::optional<Options> parse_options(std::span<const char* const> args, std::string& error);

/// The text printed by --help.
const char* usage_text();

} // namespace gifinfo
