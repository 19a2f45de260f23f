// gifinfo's --export-webp and --export-gif: the frames of one pass written as new animations.
#pragma once

#include "options.h"
#include "platform/frames/inspect.h"

#include "platform/export/animation_export.h"

#include <memory>
#include <string>
#include <vector>

namespace gifinfo {

/// The exports one pass over a file feeds: every canvas of a frame in the range goes to each.
class Exports {
public:
    /// `frames` and `loop`: what the file holds, from survey().
    Exports(const Options& options, std::uint32_t frames, gif::LoopRule loop);

    /// Adds the canvas of frame `index` (from 0) when the range holds it. False with a sentence
    /// in error() when an export refuses it; nothing of any export is written then.
    bool add(std::uint32_t index, const frames::FrameSummary& frame, const gif::Compositor& canvas);

    /// Writes each file whole; false with a sentence in error() at the first that fails.
    bool finish();

    const std::string& error() const { return error_; }
    /// One line for each file written: "export: part.webp: WebP, frames 2-4, 1234 bytes".
    const std::vector<std::string>& written() const { return written_; }

private:
    struct Target {
        std::string file;
        zoetrel::ExportFormat format;
        std::unique_ptr<zoetrel::AnimationExporter> exporter;
    };

    bool failed(const Target& target, zoetrel::ExportError error);

    FrameRange range_;
    gif::LoopRule loop_;
    std::vector<Target> targets_;
    std::uint32_t added_ = 0;
    std::string error_;
    std::vector<std::string> written_;
};

} // namespace gifinfo
