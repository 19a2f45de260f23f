// Frames to straight pixels for the format's encoder, and the encoded file to the disk at once.
#include "platform/export/animation_export.h"

#include "platform/export/frame_encoder.h"
#include "platform/sys/regular_file.h"
#include "platform/sys/replace_file.h"

#include <algorithm>

namespace zoetrel {

namespace {

// The largest canvas side each format stores (GIF: 16 bits; WebP: 14 bits).
constexpr int gifMaxSide = 65535;
constexpr int webpMaxSide = 16383;

// Straight colour from premultiplied: the smallest value that premultiplies back to `channel`
// with libwebp's rounding down (MODE_bgrA), so that a frame read from a WebP reads back the same.
std::uint32_t Unpremultiplied(std::uint32_t channel, std::uint32_t alpha) {
    // Adding alpha - 1 makes the division round up. Channel 100 at alpha 128 gives (25500 + 127) /
    // 128 = 200, and 200 * 128 / 255 rounds down to 100 again, while 199 would give 99. The limit
    // of 255 catches a channel larger than its alpha. Alpha must not be 0; Straight returns before
    // that case gets here.
    return std::min<std::uint32_t>((channel * 255 + alpha - 1) / alpha, 255);
}

std::uint32_t Straight(std::uint32_t pixel, AlphaForm form) {
    const std::uint32_t alpha = pixel >> 24;
    // The GIF encoder relies on this exact 0: it finds the pixels that take the transparent index
    // by comparing them with 0.
    if (alpha == 0)
        return 0; // no colour: the same whatever bits the source left
    if (alpha == 255 || form == AlphaForm::straight)
        return pixel;
    return alpha << 24 | Unpremultiplied(pixel >> 16 & 0xff, alpha) << 16 |
           Unpremultiplied(pixel >> 8 & 0xff, alpha) << 8 | Unpremultiplied(pixel & 0xff, alpha);
}

// Refusing zero and negative sides here is what lets Add convert width and height to std::size_t.
// A side of 20000 passes for a GIF but is refused for a WebP.
ExportError CheckSettings(const ExportSettings& settings) {
    const int most = settings.format == ExportFormat::gif ? gifMaxSide : webpMaxSide;
    if (settings.width <= 0 || settings.height <= 0)
        return {ExportErrorKind::badSettings, 0, "the canvas is empty"};
    if (settings.width > most || settings.height > most)
        return {ExportErrorKind::badSettings, 0,
                "the canvas is " + std::to_string(settings.width) + " × " +
                    std::to_string(settings.height) + " pixels; " +
                    (settings.format == ExportFormat::gif ? "a GIF" : "a WebP") +
                    " holds at most " + std::to_string(most) + " pixels a side"};
    return {};
}

} // namespace

std::string ExportErrorSentence(const ExportError& error) {
    const std::string frame = "frame " + std::to_string(error.frame);
    switch (error.kind) {
    case ExportErrorKind::none:
        return {};
    case ExportErrorKind::cancelled:
        return "the export was cancelled";
    // CheckSettings and Finish store a full statement in the detail, so it needs no lead-in.
    case ExportErrorKind::badSettings:
        return error.detail;
    case ExportErrorKind::tooManyColours:
        return frame + " has more than 256 colours, which a GIF frame cannot hold (transparency "
                       "counts as one)";
    case ExportErrorKind::partlyTransparent:
        return frame + " has partly transparent pixels, which a GIF cannot hold (a GIF pixel is "
                       "either opaque or transparent)";
    case ExportErrorKind::noFrames:
        return "there is no frame to export";
    // Frame 0 means that no single frame is to blame, as when the encoder cannot start or cannot
    // end the file.
    case ExportErrorKind::encoder:
        return (error.frame != 0 ? frame + " cannot be encoded: " : "the file cannot be made: ") +
               error.detail;
    case ExportErrorKind::cannotWrite:
        return "the file cannot be written: " + error.detail;
    }
    return error.detail;
}

// Nothing is thrown for bad settings: the error is kept in failed_ and comes back from the first
// Add or Finish. Whenever encoder_ is null, failed_ is set, so those two must test failed_ before
// they use the encoder.
AnimationExporter::AnimationExporter(const ExportSettings& settings, ExportProgress progress)
    : settings_(settings), progress_(std::move(progress)), failed_(CheckSettings(settings)) {
    if (failed_)
        return;
    if (settings.format == ExportFormat::gif) {
        encoder_ = MakeGifEncoder(settings);
    } else {
        encoder_ = MakeWebPEncoder(settings);
    }
    if (!encoder_)
        failed_ = {ExportErrorKind::encoder, 0, "the encoder cannot start (out of memory?)"};
}

// Defined here, where FrameEncoder is complete; the header only declares that class, and the
// unique_ptr needs the full type to delete it.
AnimationExporter::~AnimationExporter() = default;

ExportError AnimationExporter::Fail(ExportError error) {
    failed_ = error;
    encoder_.reset(); // what it holds goes at once
    return error;
}

ExportError AnimationExporter::Add(const ExportFrame& frame) {
    if (failed_)
        return failed_;
    const auto width = std::size_t(settings_.width);
    straight_.resize(width * std::size_t(settings_.height));
    for (int y = 0; y < settings_.height; ++y) {
        // The stride counts bytes, so the row is found through a byte pointer before it is read as
        // words. Source rows may have padding; the rows in straight_ have none, as the encoder
        // expects.
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            reinterpret_cast<const std::uint8_t*>(frame.pixels) + std::size_t(y) * frame.stride);
        std::uint32_t* out = straight_.data() + std::size_t(y) * width;
        for (std::size_t x = 0; x < width; ++x)
            out[x] = Straight(row[x], settings_.alpha);
    }
    // The number is one ahead of the count, so that an error names the first frame as 1. added_
    // moves on only once the encoder has taken the frame.
    const std::size_t number = added_ + 1;
    if (ExportError error = encoder_->Add(straight_, frame.delayMs, number))
        return Fail(error);
    added_ = number;
    // Cancelling goes through Fail like any error, so the frames encoded so far are dropped and
    // the export cannot be resumed.
    if (progress_ && !progress_(added_, settings_.frameCount))
        return Fail({ExportErrorKind::cancelled, 0, {}});
    return {};
}

ExportError AnimationExporter::Finish(const std::filesystem::path& file) {
    if (failed_)
        return failed_;
    if (added_ == 0)
        return Fail({ExportErrorKind::noFrames, 0, {}});
    straight_ = {};
    // The span points into memory the encoder owns, so encoder_ has to live until ReplaceFile has
    // returned.
    std::span<const std::uint8_t> bytes;
    if (ExportError error = encoder_->Finish(bytes))
        return Fail(error);
    // The last chance to stop before the file is touched.
    if (progress_ && !progress_(added_, settings_.frameCount))
        return Fail({ExportErrorKind::cancelled, 0, {}});
    if (const int reason = ReplaceFile(file, bytes); reason != 0)
        return Fail(
            {ExportErrorKind::cannotWrite, 0, FileProblemReason(FileProblem::system, reason)});
    fileSize_ = bytes.size();
    encoder_.reset();
    // A finished exporter is closed by the same means as a failed one: a later Add or Finish
    // returns this error instead of reaching the encoder just released. The call that wrote the
    // file still returns success.
    failed_ = {ExportErrorKind::badSettings, 0, "the animation was written already"};
    return {};
}

} // namespace zoetrel
