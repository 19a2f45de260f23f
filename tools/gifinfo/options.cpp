// Command line of gifinfo.
#include "options.h"

#include "gif/frame_reader.h"

#include <charconv>
#include <string_view>

namespace gifinfo {

namespace {

// Turns the command line into an Options value, or into an error sentence and an empty optional.
// parse_options walks the arguments once from left to right and stores each option as it meets it.
// It then checks how the options combine, so their order does not matter to those checks. Numbers
// count only when the whole text is digits that fit the type: "12x", "+3", " 3" and the empty text
// are refused. usage_text holds the help that describes the same options, so the two have to
// change together.
bool parse_number(std::string_view text, std::uint32_t& number) {
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Success alone is not enough: for "12x" from_chars succeeds with 12 and stops at the 'x',
    // which only the end pointer reveals. A value past 32 bits, such as 4294967296, comes back as
    // a failure.
    return !text.empty() && failure == std::errc() && end == text.data() + text.size();
}

// "A-B": frame numbers from 1, A no greater than B.
std::optional<FrameRange> parse_range(std::string_view text) {
    // The first dash splits the text: "2-4" gives "2" and "4". In "2-4-6" the second part is
    // "4-6", which parse_number refuses at its dash, and "-4" has an empty first part.
    const std::size_t dash = text.find('-');
    FrameRange range;
    // The test for a missing dash must come first, since npos + 1 would wrap to 0 and read the
    // whole text as the second number. "0-3" and "4-2" are refused by the last two tests, while
    // "3-3" passes as a single frame.
    if (dash == std::string_view::npos || !parse_number(text.substr(0, dash), range.first) ||
        !parse_number(text.substr(dash + 1), range.last) || range.first < 1 ||
        range.last < range.first) {
        return std::nullopt;
    }
    return range;
}

} // namespace

std::optional<Options> parse_options(std::span<const char* const> args, std::string& error) {
    Options options;
    // Replaces the struct's default of 1 before the loop, so that --threads can still override it.
    options.threads = gif::FrameReader::DefaultThreads();
    bool frames = false;
    bool time = false;
    bool only_files = false; // after "--", names that start with '-' are files
    // Optional, so that "no file given" stays distinct from an empty argument, which is stored as
    // a name like any other.
    std::optional<std::string> file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (!only_files && arg == "--") {
            // Only the first "--" is a separator; a second one falls through to the last branches
            // and is taken as a file name.
            only_files = true;
        } else if (!only_files && (arg == "--help" || arg == "-h")) {
            options.mode = Mode::help;
            // Returns at once, so later arguments are not looked at and no file is needed. A
            // mistake before --help is still reported first.
            return options;
        } else if (!only_files && arg == "--frames") {
            if (i + 1 >= args.size()) {
                error = "--frames needs a folder";
                return std::nullopt;
            }
            frames = true;
            // Stepping `i` here consumes the value, so the loop does not read the folder as the
            // file. The value is taken even when it starts with '-'.
            options.frames_dir = args[++i];
        } else if (!only_files && (arg == "--export-webp" || arg == "--export-gif")) {
            // An empty name is refused here because Options uses an empty string to mean "no
            // export": the request would otherwise be dropped without a word.
            if (i + 1 >= args.size() || std::string_view(args[i + 1]).empty()) {
                error = std::string(arg) + " needs a file";
                return std::nullopt;
            }
            (arg == "--export-webp" ? options.export_webp : options.export_gif) = args[++i];
        } else if (!only_files && arg == "--range") {
            // A missing value becomes an empty view, which has no dash and so fails in
            // parse_range. One message then covers both a missing and a malformed range.
            const std::string_view text = i + 1 < args.size() ? args[++i] : std::string_view();
            options.range = parse_range(text);
            if (!options.range) {
                error = "--range needs two frame numbers A-B, from 1, A no greater than B (as "
                        "in 2-4); '" +
                        std::string(text) + "' is not";
                return std::nullopt;
            }
        } else if (!only_files && arg == "--time") {
            time = true;
        } else if (!only_files && arg == "--threads") {
            const std::string_view count = i + 1 < args.size() ? args[++i] : std::string_view();
            unsigned threads = 0;
            const auto [end, failure] =
                std::from_chars(count.data(), count.data() + count.size(), threads);
            // A missing count arrives as an empty view and ends here with the malformed ones. The
            // bounds let 1 and 256 through and refuse 0 and 257.
            if (count.empty() || failure != std::errc() || end != count.data() + count.size() ||
                threads < 1 || threads > 256) {
                error = "--threads needs a number from 1 to 256";
                return std::nullopt;
            }
            // Reached only with a checked count; when --threads is repeated, the last one wins.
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
    // These checks wait for the end of the loop because either option may come first.
    if (time && (frames || options.exports())) {
        error = std::string(frames ? "--frames" : "an export") +
                " and --time cannot be combined: writing would be timed too";
        return std::nullopt;
    }
    // --time with --range also ends here, since the check above has already ruled out --frames and
    // exports beside --time.
    if (options.range && !frames && !options.exports()) {
        error = "--range limits --frames, --export-webp and --export-gif: give one of them";
        return std::nullopt;
    }
    // The first half keeps two absent exports, both empty and therefore equal, from being reported
    // as a clash.
    if (!options.export_webp.empty() && options.export_webp == options.export_gif) {
        error = "--export-webp and --export-gif name the same file";
        return std::nullopt;
    }
    if (!file) {
        error = "no file given";
        return std::nullopt;
    }
    options.file = *file;
    // Exports have no mode of their own: with --export-gif alone the mode stays report, and
    // callers ask exports() as well.
    options.mode = frames ? Mode::frames : time ? Mode::time : Mode::report;
    return options;
}

// The adjacent literals join into one string that lives as long as the program, so callers never
// free it.
const char* usage_text() {
    return "Usage: gifinfo [--frames DIR] [--export-webp OUT] [--export-gif OUT] [--range A-B]\n"
           "               [--threads N] FILE\n"
           "       gifinfo --time [--threads N] FILE\n"
           "Shows what the GIF engine makes of FILE: the logical screen, the canvas, the loop\n"
           "rule as played, one line per frame and the engine's status. An animated WebP\n"
           "FILE is read by libwebp instead, an animated PNG or an AVIF by the viewer's own\n"
           "frame sources, with the same lines.\n"
           "\n"
           "  --frames DIR  also write every composited frame as DIR/frame-001.png, ...\n"
           "                (RGBA, transparency kept; DIR is created when missing)\n"
           "  --export-webp OUT\n"
           "                also write the frames as a new lossless animated WebP, with\n"
           "                each frame's delay as played and the file's loop rule\n"
           "  --export-gif OUT\n"
           "                also write the frames as a new GIF, each frame the whole canvas\n"
           "                with a palette of its own; refused, with nothing written, when a\n"
           "                frame has more than 256 colours (transparency counts as one) or\n"
           "                partly transparent pixels. Delays are kept in hundredths of a\n"
           "                second, to the nearest, and at least 20 ms (browsers play a\n"
           "                stored 0 or 10 ms as 100 ms)\n"
           "  --range A-B   only frames A to B (numbered from 1, both included) for --frames\n"
           "                and the exports; the report still lists every frame\n"
           "  --time        decode and composite every frame without writing; print the wall\n"
           "                time, megapixels per second and peak memory\n"
           "  --threads N   decode frames on N threads while compositing in order (default:\n"
           "                every core); 1 decodes each frame as it is composited\n"
           "  -h, --help    show this text\n"
           "\n"
           "Exit status: 0 when at least one frame shows, 1 when the file cannot be shown, a\n"
           "frame cannot be written or an export cannot be made (it then leaves no file), 2\n"
           "for a usage mistake.\n";
}

} // namespace gifinfo
