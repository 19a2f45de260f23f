// Command line of gifinfo.
#include "options.h"

#include "gif/frame_reader.h"

#include <charconv>
#include <string_view>

namespace gifinfo {

std::optional<Options> parse_options(std::span<const char* const> args, std::string& error) {
    Options options;
    options.threads = gif::FrameReader::DefaultThreads();
    bool frames = false;
    bool time = false;
    bool only_files = false; // after "--", names that start with '-' are files
    std::optional<std::string> file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (!only_files && arg == "--") {
            only_files = true;
        } else if (!only_files && (arg == "--help" || arg == "-h")) {
            options.mode = Mode::help;
            return options;
        } else if (!only_files && arg == "--frames") {
            if (i + 1 >= args.size()) {
                error = "--frames needs a folder";
                return std::nullopt;
            }
            frames = true;
            options.frames_dir = args[++i];
        } else if (!only_files && arg == "--time") {
            time = true;
        } else if (!only_files && arg == "--threads") {
            const std::string_view count = i + 1 < args.size() ? args[++i] : std::string_view();
            unsigned threads = 0;
            const auto [end, failure] =
                std::from_chars(count.data(), count.data() + count.size(), threads);
            if (count.empty() || failure != std::errc() || end != count.data() + count.size() ||
                threads < 1 || threads > 256) {
                error = "--threads needs a number from 1 to 256";
                return std::nullopt;
            }
            options.threads = threads;
        } else if (!only_files && arg.size() > 1 && arg.front() == '-') {
            error = "unknown option '" + std::string(arg) + "'";
            return std::nullopt;
        } else if (file) {
            error = "only one file at a time";
            return std::nullopt;
        } else {
            file = std::string(arg);
        }
    }
    if (frames && time) {
        error = "--frames and --time cannot be combined: writing would be timed too";
        return std::nullopt;
    }
    if (!file) {
        error = "no file given";
        return std::nullopt;
    }
    options.file = *file;
    options.mode = frames ? Mode::frames : time ? Mode::time : Mode::report;
    return options;
}

const char* usage_text() {
    return "Usage: gifinfo [--frames DIR | --time] [--threads N] FILE\n"
           "Shows what the GIF engine makes of FILE: the logical screen, the canvas, the loop\n"
           "rule as played, one line per frame and the engine's status. An animated WebP\n"
           "FILE is read by libwebp instead, with the same lines.\n"
           "\n"
           "  --frames DIR  also write every composited frame as DIR/frame-001.png, ...\n"
           "                (RGBA, transparency kept; DIR is created when missing)\n"
           "  --time        decode and composite every frame without writing; print the wall\n"
           "                time, megapixels per second and peak memory\n"
           "  --threads N   decode frames on N threads while compositing in order (default:\n"
           "                every core); 1 decodes each frame as it is composited\n"
           "  -h, --help    show this text\n"
           "\n"
           "Exit status: 0 when at least one frame shows, 1 when the file cannot be shown or a\n"
           "frame cannot be written, 2 for a usage mistake.\n";
}

} // namespace gifinfo
