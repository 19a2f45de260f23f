// WebPFrameSource: animated WebP frames, described by libwebp's demuxer, decoded by the reader.
#include "platform/playback/webp_frame_source.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <webp/decode.h>
#include <webp/demux.h>

namespace zoetrel {

namespace {

std::uint32_t Le(const std::uint8_t* at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(at[i]);
    return value;
}

bool Starts(std::span<const std::uint8_t> bytes, std::size_t at, const char* text) {
    const std::size_t length = std::strlen(text);
    return bytes.size() >= at + length && std::memcmp(bytes.data() + at, text, length) == 0;
}

bool IsWebPHeader(std::span<const std::uint8_t> bytes) {
    return Starts(bytes, 0, "RIFF") && Starts(bytes, 8, "WEBP");
}

// What the container says, read by walking its chunks before libwebp allocates anything: the
// canvas, the number of frames, and where the whole chunks end. The frames themselves are
// libwebp's to read: it may skip a frame chunk that it finds no picture in.
struct Layout {
    std::string error; ///< set when there is nothing to show
    std::uint32_t width = 0, height = 0;
    std::size_t wholeChunksEnd = 0;
    bool shortened = false; ///< the data ends inside a chunk, or there are too many frames
    std::uint32_t frames = 0;
};

Layout ReadLayout(std::span<const std::uint8_t> bytes, std::uint32_t maxFrames) {
    Layout layout;
    if (bytes.empty()) {
        layout.error = gif::status_message(gif::Status::empty_file);
        return layout;
    }
    if (!IsWebPHeader(bytes)) {
        layout.error = Starts(bytes, 0, "GIF8") ? "it is a GIF picture, not a WebP one"
                                                : "the file is not a WebP picture";
        return layout;
    }
    const std::uint8_t* data = bytes.data();
    const std::uint64_t riffEnd =
        std::min<std::uint64_t>(std::uint64_t(Le(data + 4, 4)) + 8, std::uint64_t(bytes.size()));
    layout.shortened = riffEnd < std::uint64_t(Le(data + 4, 4)) + 8;
    std::size_t at = 12;
    bool sawHeader = false;
    while (at + 8 <= riffEnd) {
        const std::uint8_t* chunk = data + at;
        const std::uint64_t size = Le(chunk + 4, 4);
        const std::uint64_t end = std::uint64_t(at) + 8 + size + (size & 1);
        if (end > riffEnd) {
            layout.shortened = true;
            break;
        }
        if (std::memcmp(chunk, "VP8X", 4) == 0 && size >= 10 && !sawHeader) {
            sawHeader = true;
            layout.width = Le(chunk + 12, 3) + 1;
            layout.height = Le(chunk + 15, 3) + 1;
        } else if (std::memcmp(chunk, "ANMF", 4) == 0) {
            if (layout.frames >= maxFrames) {
                layout.shortened = true;
                break;
            }
            ++layout.frames;
        }
        at = std::size_t(end);
    }
    layout.wholeChunksEnd = at;
    if (!sawHeader)
        layout.error = "it is not an animated WebP picture";
    else if (layout.frames == 0)
        layout.error = gif::status_message(gif::Status::no_frames);
    return layout;
}

// The largest canvas whose bytes (see PatchCanvasBytes()) the limits let through.
std::string TooLarge(const Layout& layout, const gif::Limits& limits) {
    return gif::too_large_sentence(
        layout.width, layout.height,
        std::min<std::uint64_t>(limits.max_canvas_pixels,
                                limits.max_total_bytes / PatchCanvasBytes(1)));
}

constexpr const char* kDamaged = "its data is damaged and no frame can be shown";

// A frame's own pixels, premultiplied, from its bitstream; false when it does not decode to the
// size its frame header gives.
bool DecodeWebPFrame(const WebPIterator& frame, std::uint32_t* pixels) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return false;
    // Premultiplied BGRA is premultiplied ARGB in a 32-bit word on little-endian machines.
    config.output.colorspace = std::endian::native == std::endian::little ? MODE_bgrA : MODE_Argb;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(pixels);
    config.output.u.RGBA.stride = frame.width * 4;
    config.output.u.RGBA.size = std::size_t(frame.width) * std::size_t(frame.height) * 4;
    const bool decoded =
        WebPDecode(frame.fragment.bytes, frame.fragment.size, &config) == VP8_STATUS_OK &&
        config.input.width == frame.width && config.input.height == frame.height;
    WebPFreeDecBuffer(&config.output);
    return decoded;
}

} // namespace

WebPKind WebPKindOf(std::span<const std::uint8_t> head) {
    if (!IsWebPHeader(head) || head.size() < 16)
        return WebPKind::none;
    if (Starts(head, 12, "VP8 ") || Starts(head, 12, "VP8L"))
        return WebPKind::still;
    if (!Starts(head, 12, "VP8X"))
        return WebPKind::none;
    // The extended header comes first and carries the animation flag.
    return head.size() >= 21 && (head[20] & 0x02) != 0 ? WebPKind::animated : WebPKind::still;
}

WebPFrameSource::WebPFrameSource(const std::filesystem::path& path, Clock clock,
                                 const gif::Limits& limits)
    : PatchFrameSource(path, std::move(clock), limits) {
    if (!Failure())
        Open(limits);
}

WebPFrameSource::WebPFrameSource(std::vector<std::uint8_t> bytes, Clock clock,
                                 const gif::Limits& limits)
    : PatchFrameSource(std::move(bytes), std::move(clock)) {
    Open(limits);
}

void WebPFrameSource::Open(const gif::Limits& limits) {
    std::vector<std::uint8_t>& bytes = Bytes();
    const Layout layout = ReadLayout(bytes, std::min(limits.max_frames, kMaxWebPFrames));
    if (!layout.error.empty()) {
        Fail(Error::Invalid(layout.error));
        return;
    }
    const std::uint64_t pixels = std::uint64_t(layout.width) * layout.height;
    if (pixels > limits.max_canvas_pixels || PatchCanvasBytes(pixels) > limits.max_total_bytes) {
        Fail(Error::Invalid(TooLarge(layout, limits)));
        return;
    }
    // A file cut short, or with more frames than are played, becomes the whole chunks before
    // the cut, so that libwebp shows the frames that are there.
    if (layout.shortened) {
        bytes.resize(layout.wholeChunksEnd);
        const auto riffSize = std::uint32_t(bytes.size() - 8);
        for (int i = 0; i < 4; ++i)
            bytes[std::size_t(4 + i)] = std::uint8_t((riffSize >> (8 * i)) & 0xff);
    }
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        Fail(Error::Invalid("the WebP library on this system cannot be used"));
        return;
    }
    // Premultiplied BGRA is premultiplied ARGB in a 32-bit word on little-endian machines.
    options.color_mode = std::endian::native == std::endian::little ? MODE_bgrA : MODE_Argb;
    options.use_threads = 1;
    WebPData data{bytes.data(), bytes.size()};
    // libwebp's animation decoder checks the file and describes its frames; the reader decodes
    // them itself.
    const std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
        WebPAnimDecoderNew(&data, &options), &WebPAnimDecoderDelete);
    WebPAnimInfo info{};
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
        info.canvas_width != layout.width || info.canvas_height != layout.height ||
        info.frame_count == 0 || info.frame_count > layout.frames) {
        Fail(Error::Invalid(kDamaged));
        return;
    }
    const Rect canvasRect{0, 0, int(layout.width), int(layout.height)};
    std::vector<FrameLayout> frames;
    std::vector<FrameTiming> timing;
    // Each frame's iterator keeps where its bitstream lies in the file's bytes.
    auto iterators = std::make_shared<std::vector<WebPIterator>>();
    frames.reserve(info.frame_count);
    WebPIterator frame;
    if (WebPDemuxGetFrame(WebPAnimDecoderGetDemuxer(decoder.get()), 1, &frame)) {
        do {
            const Rect rect{frame.x_offset, frame.y_offset, frame.width, frame.height};
            // The demuxer keeps every frame within the canvas; the frames are drawn there
            // unchecked.
            if (rect.Empty() || !(rect.Intersected(canvasRect) == rect)) {
                WebPDemuxReleaseIterator(&frame);
                Fail(Error::Invalid(kDamaged));
                return;
            }
            // libwebp draws a whole-canvas frame that says it has no alpha as a key frame, onto a
            // cleared canvas, even when it decodes some alpha anyway: no blending then.
            const bool keyFrame = !frame.has_alpha && rect == canvasRect;
            const bool blends = frame.blend_method == WEBP_MUX_BLEND && !keyFrame;
            frames.push_back({rect, blends ? FrameBlend::overWebP : FrameBlend::replace,
                              frame.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND
                                  ? FrameDispose::background
                                  : FrameDispose::none});
            // As browsers do, and as for GIFs: 10 ms or less plays as 100 ms.
            timing.push_back({frame.duration <= 10 ? 100u : std::uint32_t(frame.duration),
                              std::uint32_t(std::max(frame.duration, 0))});
            iterators->push_back(frame);
        } while (frames.size() < info.frame_count && WebPDemuxNextFrame(&frame));
        WebPDemuxReleaseIterator(&frame);
    }
    Begin(
        int(layout.width), int(layout.height), zoetrel::LoopRule{info.loop_count},
        std::move(frames), std::move(timing),
        [iterators](std::uint32_t index, std::uint32_t* pixels) {
            return DecodeWebPFrame((*iterators)[index], pixels);
        },
        layout.shortened);
}

} // namespace zoetrel
