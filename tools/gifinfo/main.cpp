// gifinfo: shows what the GIF engine makes of a file, writes its frames or times its decoding.
#include "exports.h"
#include "file_bytes.h"
#include "frame_files.h"
#include "options.h"
#include "peak_memory.h"
#include "platform/frames/apng_inspect.h"
#include "platform/frames/avif_inspect.h"
#include "platform/frames/inspect.h"
#include "platform/frames/webp_inspect.h"
#include "report.h"

#include <chrono>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

int fail(const std::string& file, const std::string& sentence) {
    std::cerr << "gifinfo: " << file << ": " << sentence << '\n';
    return exit_failed;
}

// Prints the engine's reason on standard error when nothing shows; the exit status follows.
int finish(const std::string& file, const frames::Inspection& inspection) {
    if (frames::shows_something(inspection)) {
        return exit_ok;
    }
    return fail(file, inspection.status == gif::Status::ok ? "the file holds no frame"
                                                           : inspection.message);
}

// A WebP file goes to libwebp, a PNG and an AVIF to the viewer's own sources, anything else to the
// GIF engine.
frames::Inspection inspect(std::span<const std::uint8_t> bytes, const gif::Limits& limits,
                           bool composite, unsigned threads,
                           const frames::CanvasVisitor& visit = {}) {
    if (frames::is_webp(bytes)) {
        return frames::inspect_webp(bytes, limits, composite, visit);
    }
    if (frames::is_png(bytes)) {
        return frames::inspect_apng(bytes, limits, composite, visit);
    }
    if (frames::is_avif(bytes)) {
        return frames::inspect_avif(bytes, limits, composite, visit);
    }
    return frames::inspect(bytes, limits, composite, visit, threads);
}

frames::Survey survey(std::span<const std::uint8_t> bytes, const gif::Limits& limits) {
    if (frames::is_webp(bytes)) {
        return frames::survey_webp(bytes, limits);
    }
    if (frames::is_png(bytes)) {
        return frames::survey_apng(bytes, limits);
    }
    if (frames::is_avif(bytes)) {
        return frames::survey_avif(bytes, limits);
    }
    return frames::survey(bytes, limits);
}

int run(const gifinfo::Options& options) {
    const gif::Limits limits;
    gifinfo::FileBytes file;
    std::string error;
    // The engine's own byte limit is the bound for the file too.
    if (!gifinfo::read_file(options.file, limits.max_total_bytes, file, error)) {
        return fail(options.file, "cannot read the file: " + error);
    }
    const std::span<const std::uint8_t> bytes = file.Bytes();

    if (options.mode == gifinfo::Mode::time) {
        const auto start = std::chrono::steady_clock::now();
        const frames::Inspection inspection = inspect(bytes, limits, true, options.threads);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (file.Changed()) {
            return fail(options.file, "the file changed while it was read");
        }
        if (!inspection.opened) {
            return fail(options.file, inspection.message);
        }
        gifinfo::print_timing(std::cout, options.file, inspection,
                              std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed),
                              gifinfo::peak_resident_bytes());
        return finish(options.file, inspection);
    }

    // A range is checked against the file's frames before anything is written, and an export
    // needs the loop rule before its first frame.
    std::optional<gifinfo::Exports> exports;
    if (options.range || options.exports()) {
        const frames::Survey survey = ::survey(bytes, limits);
        if (survey.opened && options.range && options.range->last > survey.frames) {
            return fail(options.file, "--range " + std::to_string(options.range->first) + "-" +
                                          std::to_string(options.range->last) +
                                          " goes past the last frame: " + "the file has " +
                                          std::to_string(survey.frames) + " frames");
        }
        if (survey.opened && options.exports()) {
            exports.emplace(options, survey.frames, survey.loop);
        }
    }

    frames::CanvasVisitor visit_frame;
    std::string write_error;
    const std::filesystem::path dir(options.frames_dir);
    const bool frames = options.mode == gifinfo::Mode::frames;
    bool folder_made = false;
    if (frames || exports) {
        visit_frame = [&](std::uint32_t index, const frames::FrameSummary& frame,
                          const gif::Compositor& canvas) {
            if (exports && !exports->add(index, frame, canvas)) {
                write_error = exports->error();
                return false;
            }
            if (!frames || (options.range && !options.range->holds(index + 1))) {
                return true;
            }
            // The folder is made with the first frame written, so a file that shows nothing
            // leaves no trace.
            if (!folder_made && !gifinfo::make_folder(dir, error)) {
                write_error = options.frames_dir + ": " + error;
                return false;
            }
            folder_made = true;
            const std::filesystem::path file = dir / gifinfo::frame_file_name(index);
            if (!gifinfo::write_frame_png(canvas, file, error)) {
                write_error = file.string() + ": cannot write the frame: " + error;
                return false;
            }
            return true;
        };
    }

    const frames::Inspection inspection =
        inspect(bytes, limits, frames || exports, options.threads, visit_frame);
    if (file.Changed()) {
        return fail(options.file, "the file changed while it was read");
    }
    if (!inspection.opened) {
        return fail(options.file, inspection.message);
    }
    // Exports are written once every frame is in: only files that show something.
    if (write_error.empty() && exports && frames::shows_something(inspection) &&
        !exports->finish()) {
        write_error = exports->error();
    }
    // A pass cut short by a write failure would report too few frames: report nothing.
    if (!write_error.empty()) {
        std::cerr << "gifinfo: " << write_error << '\n';
        return exit_failed;
    }
    gifinfo::print_report(std::cout, options.file, inspection);
    if (exports) {
        for (const std::string& line : exports->written()) {
            std::cout << line << '\n';
        }
    }
    std::cout.flush();
    return finish(options.file, inspection);
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::span<const char* const> args(argv + 1, static_cast<std::size_t>(argc - 1));
    const auto options = gifinfo::parse_options(args, error);
    if (!options) {
        std::cerr << "gifinfo: " << error << "\n" << gifinfo::usage_text();
        return exit_usage;
    }
    if (options->mode == gifinfo::Mode::help) {
        std::cout << gifinfo::usage_text();
        return exit_ok;
    }
    try {
        return run(*options);
    } catch (const std::bad_alloc&) {
        return fail(options->file, "there is not enough memory to read it");
    } catch (const std::system_error& error) {
        return fail(options->file, std::string("the system refused: ") + error.what());
    }
}
