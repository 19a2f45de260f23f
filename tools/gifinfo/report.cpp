// The text gifinfo prints about a file.
#include "report.h"

#include <cstdio>

namespace gifinfo {

namespace {

// Turns the result of an inspection into the text gifinfo prints. print_report writes a header,
// then one frame_line for each frame, and closes with status_line; print_timing writes a summary
// with computed rates and closes with the same status_line. The other functions only build and
// return strings, so stream output stays in the two print functions. Frames flagged `webp` get a
// shorter line of their own, without the GIF details.
const char* disposal_name(gif::Disposal disposal) {
    switch (disposal) {
    case gif::Disposal::keep:
        return "keep";
    case gif::Disposal::background:
        return "background";
    case gif::Disposal::previous:
        return "previous";
    // Shares the return after the switch, which also gives a value outside the enumerators a name.
    // With no default label, compilers can warn when an enumerator is added and not handled.
    case gif::Disposal::unspecified:
        break;
    }
    return "unspecified";
}

// The precision is passed to "%.*f" as an argument: fixed(12.3456, 3) gives "12.346". Text longer
// than the buffer is cut by snprintf, not written past its end.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string size_text(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

// "Forever" is asked first, so `plays` is read only for a finite rule; a value of 3 gives "plays 3
// times".
std::string loop_text(gif::LoopRule rule) {
    if (rule.plays_forever()) {
        return "loops forever";
    }
    if (rule.plays == 1) {
        return "plays once";
    }
    return "plays " + std::to_string(rule.plays) + " times";
}

// Builds the line piece by piece, adding some notes only when they apply. The rectangle shows the
// stored size for a GIF frame, even where it reaches outside the canvas, and the plain width and
// height for a `webp` frame.
std::string frame_line(const frames::FrameSummary& frame) {
    const gif::FrameInfo& info = frame.info;
    // Frames count from 1, as in the engine's messages.
    std::string line = "frame " + std::to_string(info.index + 1) + ": rect " +
                       std::to_string(info.left) + "," + std::to_string(info.top) + " " +
                       size_text(frame.webp ? info.width : info.stored_width,
                                 frame.webp ? info.height : info.stored_height);
    // Returns early, so interlacing, transparent index, palette and decoded rows are never
    // mentioned for these frames.
    if (frame.webp) {
        line += ", disposal " + std::string(disposal_name(info.disposal));
        line += frame.blend ? ", blended" : ", not blended";
        line += frame.has_alpha ? ", alpha" : ", opaque";
        return line + ", delay " + std::to_string(frame.duration_ms) + " ms played " +
               std::to_string(info.delay_ms) + " ms";
    }
    // The rectangle above gave the stored size, so the part that lies within the canvas is added
    // when the two differ.
    if (info.clipped()) {
        line += " (" + size_text(info.width, info.height) + " inside the canvas)";
    }
    line += info.interlaced ? ", interlaced" : ", not interlaced";
    // The raw number stays beside the name, because the name alone does not tell which stored
    // value led to it.
    line += ", disposal " + std::to_string(info.disposal_raw) + " (" +
            disposal_name(info.disposal) + ")";
    line += ", transparent ";
    // A negative index means none. This test has to precede the cast below, where -1 would become
    // a huge unsigned value and read as beyond the palette.
    if (info.transparent_index < 0) {
        line += "none";
    } else {
        line += std::to_string(info.transparent_index);
        // An index the palette does not hold still makes its pixels transparent; say so, it
        // explains the look.
        if (static_cast<std::size_t>(info.transparent_index) >= frame.palette_size) {
            line += " (beyond the palette)";
        }
    }
    // One centisecond is 10 ms, so 10 cs matches 100 ms; any other pairing shows that the delay
    // played differs from the stored one.
    line += ", delay " + std::to_string(info.delay_cs) + " cs played " +
            std::to_string(info.delay_ms) + " ms";
    // With an empty palette any transparent index is also beyond it, so both notes can appear on
    // one line.
    if (frame.palette_size == 0) {
        line += ", no palette (black)";
    }
    // Added only for an incomplete frame: 100 rows out of 326 gives "rows decoded 100 of 326".
    if (frame.rows_decoded < info.stored_height) {
        line += ", rows decoded " + std::to_string(frame.rows_decoded) + " of " +
                std::to_string(info.stored_height);
    }
    return line;
}

std::string status_line(const frames::Inspection& inspection) {
    if (inspection.status == gif::Status::ok) {
        return "status: ok";
    }
    // Every status other than ok lands here, and is_error decides between the two words.
    const char* kind = gif::is_error(inspection.status) ? "error" : "damaged";
    return std::string("status: ") + kind + ": " + inspection.message;
}

void print_report(std::ostream& out, const std::string& file,
                  const frames::Inspection& inspection) {
    const gif::ScreenInfo& screen = inspection.screen;
    out << "file: " << file << '\n'
        << "screen: " << size_text(screen.screen_width, screen.screen_height) << '\n'
        << "canvas: " << size_text(screen.canvas_width, screen.canvas_height) << '\n'
        << "loop: " << loop_text(inspection.loop) << '\n'
        << "frames: " << inspection.frames.size() << '\n';
    // Walks the same vector whose size was printed above, so the count and the number of frame
    // lines agree.
    for (const frames::FrameSummary& frame : inspection.frames) {
        out << frame_line(frame) << '\n';
    }
    out << status_line(inspection) << '\n';
}

// Derives the speed from composited pixels and elapsed time: 12,000,000 pixels in 0.5 s print as
// 500.000 ms, 24.0 Mpx/s and 12.000 Mpx.
void print_timing(std::ostream& out, const std::string& file, const frames::Inspection& inspection,
                  std::chrono::nanoseconds elapsed, std::optional<std::uint64_t> peak_bytes) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double megapixels = static_cast<double>(inspection.composited_pixels) / 1e6;
    const gif::ScreenInfo& screen = inspection.screen;
    out << "file: " << file << '\n'
        << "canvas: " << size_text(screen.canvas_width, screen.canvas_height) << '\n'
        << "frames: " << inspection.frames.size() << '\n'
        << "time: " << fixed(seconds * 1e3, 3) << " ms\n"
        << "speed: ";
    // Guards the division, since a clock with coarse steps can report no elapsed time for a tiny
    // file.
    if (seconds > 0) {
        out << fixed(megapixels / seconds, 1);
    } else {
        out << "unmeasurable";
    }
    out << " Mpx/s (" << fixed(megapixels, 3) << " Mpx composited)\n"
        << "peak memory: ";
    // Absent when the system gives no figure. Bytes are divided by 1024 twice, so 52,428,800
    // prints as "50.0 MiB".
    if (peak_bytes) {
        out << fixed(static_cast<double>(*peak_bytes) / (1024.0 * 1024.0), 1) << " MiB\n";
    } else {
        out << "unknown\n";
    }
    out << status_line(inspection) << '\n';
}

} // namespace gifinfo
