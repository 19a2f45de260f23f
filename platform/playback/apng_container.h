// The chunks of an animated PNG, read and checked without decoding a pixel.
#pragma once

#include "gif/gif.h"
#include "platform/playback/patch_frame_reader.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zoetrel {

/// Frames of an animated PNG beyond this many are not played.
inline constexpr std::uint32_t kMaxApngFrames = 100'000;

/// What the first bytes of a file say it is: a PNG at all, and then a still picture or an
/// animation (an animation control chunk before the image data). A head that ends before the
/// image data tells "still" when it is a PNG.
enum class PngKind { none, still, animated };
PngKind PngKindOf(std::span<const std::uint8_t> head);

/// The CRC-32 PNG chunks carry, over `bytes`, continuing from `crc` (0 to start).
std::uint32_t PngCrc(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

/// One frame as its control chunk describes it, and where its compressed data lies.
struct ApngFrame {
    FrameLayout layout;
    std::uint16_t delayNumerator = 0;
    std::uint16_t delayDenominator = 0;
    std::uint8_t storedDispose = 0; ///< 0 none, 1 background, 2 previous
    std::uint8_t storedBlend = 0;   ///< 0 source, 1 over
    /// The zlib stream in pieces: the data of its IDAT chunks, or of its fdAT chunks without
    /// their sequence numbers; inside the file's bytes.
    std::vector<std::span<const std::uint8_t>> data;

    /// The delay as stored, in milliseconds (a zero denominator means hundredths).
    std::uint32_t StoredMs() const;
};

/// An animated PNG's structure. Every chunk's length and CRC is checked, every frame's
/// rectangle against the canvas, the sequence numbers against their order; reading stops at
/// the first fault and keeps the frames whole before it.
struct ApngLayout {
    std::string error;     ///< set when there is nothing to show: why
    std::string damage;    ///< set when reading stopped early on a fault: what it was
    bool animated = false; ///< an animation control chunk came before the image data
    std::uint32_t width = 0, height = 0;
    std::uint32_t declaredFrames = 0;     ///< as the animation control chunk says
    std::uint32_t plays = 0;              ///< 0: forever
    bool defaultImageIsFrame = false;     ///< the first frame's control chunk came before IDAT
    std::span<const std::uint8_t> header; ///< IHDR's 13 bytes of data
    /// Whole chunks (length to CRC) every frame's picture needs: PLTE, tRNS and colour facts.
    std::vector<std::span<const std::uint8_t>> shared;
    std::vector<ApngFrame> frames;
};

/// Reads the chunks of `bytes` (which the layout points into) under `limits`: a canvas larger
/// than they allow is an error, frames beyond their count or kMaxApngFrames are left out.
ApngLayout ReadApngLayout(std::span<const std::uint8_t> bytes, const gif::Limits& limits);

/// Builds a PNG picture of its own for `frame`: the header with the frame's size, the shared
/// chunks, its data as IDAT, IEND.
std::vector<std::uint8_t> ApngFramePicture(const ApngLayout& layout, const ApngFrame& frame);

} // namespace zoetrel
