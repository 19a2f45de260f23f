// Fuzz entry point: open arbitrary bytes as an animated WebP and play every frame twice, checking
// each canvas against libwebp's own animation decoder, with small limits.
#include "platform/playback/webp_frame_source.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <webp/demux.h>

namespace {

// A broken promise of the frame source: crash so the fuzzer reports it.
void require(bool condition) {
    if (!condition)
        std::abort();
}

// The canvas libwebp's decoder gives for each frame of `bytes`, or nothing when it cannot.
struct Reference {
    explicit Reference(const std::vector<std::uint8_t>& bytes) {
        WebPAnimDecoderOptions options;
        WebPAnimDecoderOptionsInit(&options);
        options.color_mode = MODE_bgrA;
        data = {bytes.data(), bytes.size()};
        decoder = WebPAnimDecoderNew(&data, &options);
    }
    ~Reference() { WebPAnimDecoderDelete(decoder); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    const std::uint8_t* Next() {
        std::uint8_t* pixels = nullptr;
        int timestamp = 0;
        if (decoder == nullptr || !WebPAnimDecoderGetNext(decoder, &pixels, &timestamp))
            return nullptr;
        return pixels;
    }

    WebPData data{};
    WebPAnimDecoder* decoder = nullptr;
};

bool Same(const zoetrel::CanvasView& canvas, const std::uint8_t* pixels) {
    const std::size_t row = std::size_t(canvas.width) * 4;
    for (int y = 0; y < canvas.height; ++y)
        if (std::memcmp(canvas.Row(y), pixels + row * std::size_t(y), row) != 0)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    gif::Limits limits;
    limits.max_canvas_pixels = 1u << 18;
    limits.max_total_bytes = 1u << 23;
    limits.max_frames = 256;
    zoetrel::WebPFrameSource source(
        bytes, [] { return 0; }, limits);
    if (source.Failure()) {
        require(!source.Failure().detail.empty());
        return 0;
    }
    {
        require(source.Canvas().pixels != nullptr);
        require(source.Timeline().Size() <= 1); // the first frame, unless it still decodes
        for (int play = 0; play < 2; ++play) {
            // Reading bytes the source did not repair: only an intact file is compared.
            Reference reference(bytes);
            for (int frame = 0; frame <= int(limits.max_frames); ++frame) {
                source.ComposeTo(play, frame);
                if (source.ComposedFrame() < frame)
                    break;
                const std::uint8_t* expected = reference.Next();
                if (expected != nullptr)
                    require(Same(source.Canvas(), expected));
            }
            require(source.AllRead());
            require(source.ComposedFrame() + 1 == int(source.Timeline().Size()));
        }
    }
    return 0;
}
