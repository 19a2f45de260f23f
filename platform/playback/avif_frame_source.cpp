// AvifFrameSource: an AVIF picture or image sequence, decoded by libavif (dav1d).
#include "platform/playback/avif_frame_source.h"

#include <avif/avif.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace zoetrel {

namespace {

struct DecoderDeleter {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};

// The decoder and the lock its one worker takes (the reader may ask again from the first frame
// while a frame decodes).
struct SharedDecoder {
    std::unique_ptr<avifDecoder, DecoderDeleter> decoder;
    std::mutex mutex;
};

bool IsIsoBmff(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data() + 4, "ftyp", 4) == 0;
}

} // namespace

AvifFrameSource::AvifFrameSource(const std::filesystem::path& path, Clock clock,
                                 const gif::Limits& limits)
    : PatchFrameSource(path, std::move(clock), limits) {
    if (!Failure())
        Open(limits);
}

AvifFrameSource::AvifFrameSource(std::vector<std::uint8_t> bytes, Clock clock,
                                 const gif::Limits& limits)
    : PatchFrameSource(std::move(bytes), std::move(clock)) {
    Open(limits);
}

void AvifFrameSource::Open(const gif::Limits& limits) {
    const std::vector<std::uint8_t>& bytes = Bytes();
    if (bytes.empty()) {
        Fail(Error::Invalid(gif::status_message(gif::Status::empty_file)));
        return;
    }
    if (!IsIsoBmff(bytes)) {
        Fail(Error::Invalid(bytes.size() >= 4 && std::memcmp(bytes.data(), "GIF8", 4) == 0
                                ? "it is a GIF picture, not an AVIF one"
                                : "the file is not an AVIF picture"));
        return;
    }
    auto shared = std::make_shared<SharedDecoder>();
    shared->decoder.reset(avifDecoderCreate());
    avifDecoder* decoder = shared->decoder.get();
    if (decoder == nullptr) {
        Fail(Error::Invalid("there is not enough memory to show it"));
        return;
    }
    decoder->codecChoice = AVIF_CODEC_CHOICE_DAV1D;
    decoder->maxThreads = 1;
    // The container's sizes are checked below against the limits, with our own wording, after
    // parsing and before any pixel is decoded; libavif refuses what exceeds its own bound.
    decoder->imageSizeLimit = AVIF_DEFAULT_IMAGE_SIZE_LIMIT;
    decoder->imageCountLimit = std::min(limits.max_frames, kMaxAvifFrames);
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    avifResult result = avifDecoderSetIOMemory(decoder, bytes.data(), bytes.size());
    if (result == AVIF_RESULT_OK)
        result = avifDecoderParse(decoder);
    if (result != AVIF_RESULT_OK) {
        Fail(Error::Invalid(result == AVIF_RESULT_NOT_IMPLEMENTED
                                ? "this build of libavif cannot decode it"
                                : std::string("libavif cannot read it (") +
                                      avifResultToString(result) + ")"));
        return;
    }
    const std::uint32_t width = decoder->image->width, height = decoder->image->height;
    const std::uint64_t pixels = std::uint64_t(width) * height;
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) {
        Fail(Error::Invalid("its header is damaged"));
        return;
    }
    if (pixels > limits.max_canvas_pixels || PatchCanvasBytes(pixels) > limits.max_total_bytes) {
        Fail(Error::Invalid(gif::too_large_sentence(
            width, height,
            std::min<std::uint64_t>(limits.max_canvas_pixels,
                                    limits.max_total_bytes / PatchCanvasBytes(1)))));
        return;
    }
    const int count = decoder->imageCount;
    if (count <= 0) {
        Fail(Error::Invalid(gif::status_message(gif::Status::no_frames)));
        return;
    }
    const Rect canvas{0, 0, int(width), int(height)};
    std::vector<FrameLayout> frames;
    std::vector<FrameTiming> timing;
    for (int k = 0; k < count; ++k) {
        avifImageTiming frame{};
        if (avifDecoderNthImageTiming(decoder, std::uint32_t(k), &frame) != AVIF_RESULT_OK)
            break;
        frames.push_back({canvas, FrameBlend::replace, FrameDispose::none});
        // A still picture has no duration; as for GIFs, 10 ms or less plays as 100 ms.
        const double ms = std::isfinite(frame.duration) ? std::round(frame.duration * 1000) : 0;
        const auto stored = std::uint32_t(std::clamp(ms, 0.0, double(UINT32_MAX)));
        timing.push_back({stored <= 10 ? 100u : stored, stored});
    }
    // libavif 0.11 reads no repetition count: an image sequence loops, as browsers play it.
    Begin(
        int(width), int(height), zoetrel::LoopRule{count == 1 ? 1u : 0u}, std::move(frames),
        std::move(timing),
        [shared, width, height](std::uint32_t index, std::uint32_t* out) {
            const std::lock_guard lock(shared->mutex);
            avifDecoder* d = shared->decoder.get();
            if (avifDecoderNthImage(d, index) != AVIF_RESULT_OK || d->image->width != width ||
                d->image->height != height)
                return false;
            avifRGBImage rgb;
            avifRGBImageSetDefaults(&rgb, d->image);
            // Premultiplied BGRA is premultiplied ARGB in a 32-bit word on little-endian
            // machines.
            rgb.format = std::endian::native == std::endian::little ? AVIF_RGB_FORMAT_BGRA
                                                                    : AVIF_RGB_FORMAT_ARGB;
            rgb.depth = 8;
            rgb.alphaPremultiplied = AVIF_TRUE;
            rgb.pixels = reinterpret_cast<std::uint8_t*>(out);
            rgb.rowBytes = width * 4;
            return avifImageYUVToRGB(d->image, &rgb) == AVIF_RESULT_OK;
        },
        false, 1);
}

} // namespace zoetrel
