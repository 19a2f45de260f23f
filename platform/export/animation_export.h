// Writing a sequence of whole canvases as a new animated WebP or GIF file, whole or not at all.
#pragma once

#include "platform/export/export_types.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zoetrel {

class FrameEncoder;

/// Told how many frames are done, of `framesTotal` (ExportSettings::frameCount), after each
/// frame and once more before the file is written; returning false cancels.
using ExportProgress = std::function<bool(std::size_t framesDone, std::size_t framesTotal)>;

/// A sentence for the user, without a full stop: "frame 3 has more than 256 colours, which a
/// GIF frame cannot hold (transparency counts as one)".
std::string ExportErrorSentence(const ExportError& error);

/// Encodes frames one at a time as they are added, then writes the file at once through
/// ReplaceFile: a failed, refused or cancelled export leaves no file and no part of one. Only
/// the encoded animation is held, never the frames. One thread at a time.
///
/// Read back, the file gives the same canvases (fully transparent pixels without colour) and
/// the same played delays, where the format can say them (see ExportFrame::delayMs), and the
/// same loop rule. Each frame stays a frame of its own, even one that repeats the frame before
/// (libwebp's encoder folds such a frame into the one before; it is given back). One
/// exception: a single frame exported as WebP is written as a still picture (libwebp's muxer
/// does so), so it has no delay or loop rule.
class AnimationExporter {
public:
    explicit AnimationExporter(const ExportSettings& settings, ExportProgress progress = {});
    ~AnimationExporter();
    AnimationExporter(const AnimationExporter&) = delete;
    AnimationExporter& operator=(const AnimationExporter&) = delete;

    /// Encodes the next frame (whole canvas, the settings' size). After an error every later
    /// call returns that error again and nothing is written.
    ExportError Add(const ExportFrame& frame);

    /// Ends the animation and puts it at `file`, replacing what was there only when the whole
    /// file is on the disk.
    ExportError Finish(const std::filesystem::path& file);

    /// The size of the file Finish() wrote.
    std::uint64_t FileSize() const { return fileSize_; }

private:
    ExportError Fail(ExportError error);

    ExportSettings settings_;
    ExportProgress progress_;
    std::unique_ptr<FrameEncoder> encoder_;
    std::vector<std::uint32_t> straight_; ///< the frame being added, straight and packed
    std::size_t added_ = 0;
    std::uint64_t fileSize_ = 0;
    ExportError failed_;
};

} // namespace zoetrel
