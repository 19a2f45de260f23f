// Animated WebP fixtures: frames encoded lossless by libwebp, assembled by its muxer.
#include "webp_writer.h"

#include <cstdio>
#include <webp/encode.h>
#include <webp/mux.h>

namespace testwebp {

namespace {
// 0xAARRGGBB words are B, G, R, A bytes on the little-endian machines we test on.
const std::uint8_t* Bgra(const std::vector<Argb>& pixels) {
    return reinterpret_cast<const std::uint8_t*>(pixels.data());
}
} // namespace

Frame solid(int left, int top, int width, int height, Argb colour, int duration_ms) {
    Frame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(std::size_t(width) * std::size_t(height), colour);
    frame.duration_ms = duration_ms;
    return frame;
}

std::vector<std::uint8_t> encode_still(int width, int height, const std::vector<Argb>& pixels) {
    // The stride is in bytes, four per pixel, so a row of 4 pixels is 16. When encoding fails, the
    // size is 0 and the pointer null, and the result is an empty vector.
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessBGRA(Bgra(pixels), width, height, width * 4, &out);
    std::vector<std::uint8_t> bytes(out, out + size);
    // libwebp allocated this buffer, so its own free function must release it, after the bytes are
    // copied out.
    WebPFree(out);
    return bytes;
}

std::vector<std::uint8_t> encode(const Animation& animation) {
    WebPMux* mux = WebPMuxNew();
    std::vector<std::vector<std::uint8_t>> stills;
    for (const Frame& frame : animation.frames)
        stills.push_back(encode_still(frame.width, frame.height, frame.pixels));
    for (std::size_t i = 0; i < animation.frames.size(); ++i) {
        const Frame& frame = animation.frames[i];
        WebPMuxFrameInfo info{};
        // This only points into `stills`. The 1 passed to WebPMuxPushFrame below makes the muxer
        // keep its own copy.
        info.bitstream = {stills[i].data(), stills[i].size()};
        info.x_offset = frame.left;
        info.y_offset = frame.top;
        info.duration = frame.duration_ms;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method =
            frame.dispose_to_background ? WEBP_MUX_DISPOSE_BACKGROUND : WEBP_MUX_DISPOSE_NONE;
        info.blend_method = frame.blend ? WEBP_MUX_BLEND : WEBP_MUX_NO_BLEND;
        WebPMuxPushFrame(mux, &info, 1);
    }
    WebPMuxAnimParams params{};
    params.bgcolor = 0xffffffff;
    params.loop_count = animation.loop_count;
    WebPMuxSetAnimationParams(mux, &params);
    // Set explicitly, because the muxer would otherwise take the canvas from the extent of the
    // frames, and patches that cover only part of it would shrink the picture.
    WebPMuxSetCanvasSize(mux, animation.width, animation.height);
    WebPData assembled{};
    std::vector<std::uint8_t> bytes;
    if (WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK)
        bytes.assign(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return bytes;
}

// Holds the libwebp types, so that the header needs none of them. `timestamp` is the start of the
// next frame in milliseconds. Once `ok` is false it stays false, and add() and finish() do no more
// work.
struct CanvasEncoder::Impl {
    WebPAnimEncoder* encoder = nullptr;
    WebPConfig config{};
    int width = 0, height = 0;
    int timestamp = 0;
    bool ok = true;
};

CanvasEncoder::CanvasEncoder(int width, int height, int loop_count, bool lossless)
    : impl_(new Impl) {
    impl_->width = width;
    impl_->height = height;
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    options.anim_params.loop_count = loop_count;
    impl_->encoder = WebPAnimEncoderNew(width, height, &options);
    WebPConfigInit(&impl_->config);
    // With lossless on, libwebp reads `quality` as the effort to spend on compression and not as a
    // loss of detail.
    impl_->config.lossless = lossless ? 1 : 0;
    impl_->config.method = lossless ? 1 : 2;
    impl_->config.quality = lossless ? 25 : 75;
    impl_->ok = impl_->encoder != nullptr;
}

CanvasEncoder::~CanvasEncoder() {
    WebPAnimEncoderDelete(impl_->encoder);
    delete impl_;
}

bool CanvasEncoder::add(const std::vector<Argb>& canvas, int duration_ms) {
    if (!impl_->ok)
        return false;
    WebPPicture picture;
    WebPPictureInit(&picture);
    // Must be set before the import, which would otherwise convert the pixels to YUV and lose
    // their exact colours.
    picture.use_argb = 1;
    picture.width = impl_->width;
    picture.height = impl_->height;
    impl_->ok = WebPPictureImportBGRA(&picture, Bgra(canvas), impl_->width * 4) &&
                WebPAnimEncoderAdd(impl_->encoder, &picture, impl_->timestamp, &impl_->config);
    WebPPictureFree(&picture);
    // The encoder wants start times, not durations: frames of 100 and 50 ms start at 0 and 100,
    // and finish() passes the end, 150.
    impl_->timestamp += duration_ms;
    return impl_->ok;
}

std::vector<std::uint8_t> CanvasEncoder::finish() {
    std::vector<std::uint8_t> bytes;
    // The null picture marks the end of the last frame, which gives that frame its duration.
    if (!impl_->ok || !WebPAnimEncoderAdd(impl_->encoder, nullptr, impl_->timestamp, nullptr))
        return bytes;
    WebPData data{};
    if (WebPAnimEncoderAssemble(impl_->encoder, &data))
        bytes.assign(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return bytes;
}

bool write_file(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may fail to reach the disk only at the close, so its result counts too. The
    // file is closed even after a short write.
    return std::fclose(file) == 0 && ok;
}

} // namespace testwebp
