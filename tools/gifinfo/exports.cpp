// gifinfo's exports: canvases as the engine or libwebp composited them (straight colours), with
// each frame's delay as played.
#include "exports.h"

namespace gifinfo {

// Feeds the canvases of one pass over a file to up to two animation exporters, WebP first and then
// GIF, and writes the files at the end. Without a range in the options, frames 1 to `frames` are
// taken. add() is called for each frame in file order and finish() once after the last; the count
// kept between them shows whether the whole range arrived.
Exports::Exports(const Options& options, std::uint32_t frames, gif::LoopRule loop)
    : range_(options.range.value_or(FrameRange{1, frames})), loop_(loop) {
    if (!options.export_webp.empty()) {
        targets_.push_back({options.export_webp, zoetrel::ExportFormat::webp, {}});
    }
    if (!options.export_gif.empty()) {
        targets_.push_back({options.export_gif, zoetrel::ExportFormat::gif, {}});
    }
}

bool Exports::failed(const Target& target, zoetrel::ExportError error) {
    // The exporter counts the frames it was given; the user counts the file's.
    if (error.frame != 0) {
        // With range 3-5, the exporter's frame 2 is the file's frame 4.
        error.frame += range_.first - 1;
    }
    error_ = target.file + ": cannot export: " + zoetrel::ExportErrorSentence(error);
    return false;
}

bool Exports::add(std::uint32_t index, const frames::FrameSummary& frame,
                  const gif::Compositor& canvas) {
    // `index` counts from 0 and the range from 1. A frame outside it is passed over as a success
    // and not counted.
    if (!range_.holds(index + 1)) {
        return true;
    }
    for (Target& target : targets_) {
        // Made at the first frame in the range, where the canvas gives the size.
        if (!target.exporter) {
            zoetrel::ExportSettings settings;
            settings.format = target.format;
            settings.width = static_cast<int>(canvas.width());
            settings.height = static_cast<int>(canvas.height());
            // The engine draws opaque pixels or transparent ones; libwebp's are not premultiplied.
            settings.alpha = zoetrel::AlphaForm::straight;
            settings.plays = loop_.plays;
            settings.frameCount = range_.last - range_.first + 1;
            target.exporter = std::make_unique<zoetrel::AnimationExporter>(settings);
        }
        const zoetrel::ExportFrame exported{canvas.pixels(), std::size_t{canvas.width()} * 4,
                                            frame.info.delay_ms};
        if (const zoetrel::ExportError error = target.exporter->Add(exported)) {
            return failed(target, error);
        }
    }
    // Counted once per frame, not per target, and after every target took it.
    ++added_;
    return true;
}

bool Exports::finish() {
    const std::uint32_t wanted = range_.last - range_.first + 1;
    for (Target& target : targets_) {
        // A short count stops at the first target, before any file is written: range 2-4 with two
        // frames added reports "only 2 of 3".
        if (added_ != wanted) {
            error_ = target.file + ": cannot export: only " + std::to_string(added_) + " of " +
                     std::to_string(wanted) + " frames could be read";
            return false;
        }
        // If the second target fails here, the first one's file and its line in written_ remain.
        if (const zoetrel::ExportError error = target.exporter->Finish(target.file)) {
            return failed(target, error);
        }
        written_.push_back("export: " + target.file + ": " +
                           (target.format == zoetrel::ExportFormat::webp ? "WebP" : "GIF") +
                           ", frames " + std::to_string(range_.first) + "-" +
                           std::to_string(range_.last) + ", " +
                           std::to_string(target.exporter->FileSize()) + " bytes");
    }
    return true;
}

} // namespace gifinfo
