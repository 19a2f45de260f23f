// What an export is given and what stops it: the formats, the frames, the errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zoetrel {

enum class ExportFormat {
    webp, ///< lossless, libwebp's animation encoder
    gif   ///< giflib's encoder, each frame the whole canvas with a palette of its own
};

/// How the pixels given hold partial transparency. Fully transparent pixels have no colour in
/// either form: whatever their colour bits, they are written as transparent.
enum class AlphaForm {
    straight, ///< colour as is (gif::Compositor's canvas; libwebp's MODE_BGRA)
    /// Colour times alpha (a CanvasView). libwebp, asked for premultiplied pixels (MODE_bgrA),
    /// reads back exactly these values.
    premultiplied
};

/// One whole canvas: rows of 0xAARRGGBB words, `stride` bytes apart, and how long it shows.
struct ExportFrame {
    const std::uint32_t* pixels = nullptr;
    std::size_t stride = 0;
    /// As played (after the browsers' rule that plays 10 ms or less as 100 ms). GIF keeps
    /// hundredths: see GifDelayCs(). WebP keeps milliseconds, from 11 (shorter plays as 100 ms,
    /// so shorter is written as 11).
    std::uint32_t delayMs = 100;
};

struct ExportSettings {
    ExportFormat format = ExportFormat::webp;
    int width = 0;
    int height = 0;
    AlphaForm alpha = AlphaForm::premultiplied;
    /// 0: forever; otherwise the number of plays. A GIF holds at most 65,536 plays and a WebP
    /// 65,535; more are written as forever.
    std::uint32_t plays = 0;
    /// The frames that will be added, for the progress callback only (0: not known).
    std::size_t frameCount = 0;
};

enum class ExportErrorKind {
    none,
    cancelled,         ///< the progress callback said stop
    badSettings,       ///< no canvas, or a canvas or frame the format cannot hold
    tooManyColours,    ///< GIF: a frame needs more than 256 palette entries
    partlyTransparent, ///< GIF: a frame has pixels neither opaque nor transparent
    noFrames,          ///< Finish() without a frame
    encoder,           ///< the encoder failed; the detail is its reason
    cannotWrite        ///< the file could not be written; the detail is the system's reason
};

/// What stopped an export. The file is then as it was before.
struct ExportError {
    ExportErrorKind kind = ExportErrorKind::none;
    std::size_t frame = 0; ///< the frame concerned, from 1 among the frames added; 0: none
    std::string detail;    ///< lower case, no full stop

    explicit operator bool() const { return kind != ExportErrorKind::none; }
};

/// The hundredths a GIF stores for a played delay: the nearest (halves up), at least 2 (0 and 1
/// play as 100 ms, so 20 ms is the shortest a GIF plays) and at most 65,535. A delay of
/// 20 ms or more that is a multiple of 10 ms plays back exactly.
std::uint16_t GifDelayCs(std::uint32_t delayMs);

} // namespace zoetrel
