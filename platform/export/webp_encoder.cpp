// Lossless animated WebP through libwebp's animation encoder, which finds what each frame
// changes and chooses blending and disposal itself.
#include "platform/export/frame_encoder.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zoetrel {

namespace {

// WebP keeps a frame's duration in 24 bits; 10 ms or less plays as 100 ms.
constexpr std::uint32_t shortestMs = 11;
constexpr std::uint32_t longestMs = (1u << 24) - 1;

// Frees a WebPData that libwebp allocated.
struct OwnedData {
    WebPData data{};
    OwnedData() { WebPDataInit(&data); }
    ~OwnedData() { WebPDataClear(&data); }
    OwnedData(const OwnedData&) = delete;
    OwnedData& operator=(const OwnedData&) = delete;
};

struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
using MuxPointer = std::unique_ptr<WebPMux, MuxDeleter>;

class WebPEncoder final : public FrameEncoder {
public:
    explicit WebPEncoder(const ExportSettings& settings) : settings_(settings) {}

    ~WebPEncoder() override {
        WebPAnimEncoderDelete(encoder_);
        WebPPictureFree(&picture_);
    }

    bool Start() {
        WebPAnimEncoderOptions options;
        if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config_) ||
            !WebPPictureInit(&picture_))
            return false;
        // Transparent, not the white libwebp would write: readers that heed it clear to it.
        options.anim_params.bgcolor = 0;
        options.anim_params.loop_count = Loops();
        options.allow_mixed = 0;
        // Lossless at libwebp's preset 2 of 0 to 9: on frames taken from video, about twice
        // as fast as its default for 2 % more bytes (presets below 2 cost a fifth more).
        if (!WebPConfigLosslessPreset(&config_, 2))
            return false;
        picture_.use_argb = 1;
        picture_.width = settings_.width;
        picture_.height = settings_.height;
        encoder_ = WebPAnimEncoderNew(settings_.width, settings_.height, &options);
        return encoder_ != nullptr && WebPPictureAlloc(&picture_);
    }

    ExportError Add(std::span<const std::uint32_t> pixels, std::uint32_t delayMs,
                    std::size_t number) override {
        const auto width = std::size_t(settings_.width);
        for (int y = 0; y < settings_.height; ++y) {
            std::memcpy(picture_.argb + std::size_t(y) * std::size_t(picture_.argb_stride),
                        pixels.data() + std::size_t(y) * width, width * 4);
        }
        // A frame the same as the one before is folded into it by the encoder: noted here, so
        // that Finish() can give it back its own place and time.
        const bool repeat =
            !previous_.empty() && std::equal(pixels.begin(), pixels.end(), previous_.begin());
        previous_.assign(pixels.begin(), pixels.end());
        if (!WebPAnimEncoderAdd(encoder_, &picture_, Timestamp(), &config_))
            return {ExportErrorKind::encoder, number, WebPAnimEncoderGetError(encoder_)};
        const std::uint32_t duration = std::clamp(delayMs, shortestMs, longestMs);
        timestamp_ += duration; // wraps around as the encoder allows
        durations_.push_back(duration);
        repeats_.push_back(repeat);
        return {};
    }

    ExportError Finish(std::span<const std::uint8_t>& bytes) override {
        previous_ = {};
        if (!WebPAnimEncoderAdd(encoder_, nullptr, Timestamp(), nullptr) ||
            !WebPAnimEncoderAssemble(encoder_, &assembled_.data))
            return {ExportErrorKind::encoder, 0, WebPAnimEncoderGetError(encoder_)};
        WebPAnimEncoderDelete(encoder_);
        encoder_ = nullptr;
        const WebPData* result = &assembled_.data;
        if (std::find(repeats_.begin(), repeats_.end(), true) != repeats_.end()) {
            if (ExportError error = Unfold())
                return error;
            result = &unfolded_.data;
        }
        bytes = {result->bytes, result->size};
        return {};
    }

private:
    int Loops() const { return settings_.plays > 0xffff ? 0 : static_cast<int>(settings_.plays); }

    int Timestamp() const { return static_cast<int>(timestamp_); }

    // Makes the animation again, giving each frame the encoder folded into the one before it
    // a frame of its own that changes nothing: a transparent pixel blended over the canvas, or,
    // when the frame it repeats clears its area afterwards, that frame again, so the clearing
    // still follows. (The encoder writes a lone frame as a still picture: it becomes a frame.)
    ExportError Unfold() {
        const MuxPointer folded(WebPMuxCreate(&assembled_.data, 0));
        const MuxPointer mux(WebPMuxNew());
        OwnedData nothing;
        const std::uint8_t clear[4] = {0, 0, 0, 0};
        nothing.data.size =
            WebPEncodeLosslessBGRA(clear, 1, 1, 4, const_cast<std::uint8_t**>(&nothing.data.bytes));
        int count = 0;
        if (!folded || !mux || nothing.data.size == 0 ||
            WebPMuxNumChunks(folded.get(), WEBP_CHUNK_ANMF, &count) != WEBP_MUX_OK)
            return {ExportErrorKind::encoder, 0, "out of memory"};
        count = std::max(count, 1); // a single frame comes as a still picture
        const auto expected = std::size_t(std::count(repeats_.begin(), repeats_.end(), false));
        if (std::size_t(count) != expected)
            return {ExportErrorKind::encoder, 0,
                    "the encoder made " + std::to_string(count) + " frames of " +
                        std::to_string(expected)};
        std::size_t input = 0;
        for (int index = 1; index <= count; ++index) {
            WebPMuxFrameInfo frame{};
            if (WebPMuxGetFrame(folded.get(), std::uint32_t(index), &frame) != WEBP_MUX_OK)
                return {ExportErrorKind::encoder, 0, "the encoder's frames cannot be read"};
            OwnedData bitstream;
            bitstream.data = frame.bitstream;
            if (frame.id != WEBP_CHUNK_ANMF) {
                frame.id = WEBP_CHUNK_ANMF;
                frame.x_offset = frame.y_offset = 0;
                frame.blend_method = WEBP_MUX_NO_BLEND;
                frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
            }
            std::size_t repeats = 0;
            while (input + 1 + repeats < repeats_.size() && repeats_[input + 1 + repeats])
                ++repeats;
            const WebPMuxAnimDispose dispose = frame.dispose_method;
            frame.duration = int(durations_[input]);
            if (repeats > 0)
                frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
            bool pushed = WebPMuxPushFrame(mux.get(), &frame, 1) == WEBP_MUX_OK;
            for (std::size_t k = 1; k <= repeats && pushed; ++k) {
                WebPMuxFrameInfo again = frame;
                again.duration = int(durations_[input + k]);
                if (k == repeats && dispose == WEBP_MUX_DISPOSE_BACKGROUND) {
                    again.dispose_method = dispose;
                } else {
                    again.bitstream = nothing.data;
                    again.x_offset = again.y_offset = 0;
                    again.blend_method = WEBP_MUX_BLEND;
                    again.dispose_method = WEBP_MUX_DISPOSE_NONE;
                }
                pushed = WebPMuxPushFrame(mux.get(), &again, 1) == WEBP_MUX_OK;
            }
            if (!pushed)
                return {ExportErrorKind::encoder, 0, "out of memory"};
            input += 1 + repeats;
        }
        WebPMuxAnimParams params{};
        params.bgcolor = 0;
        params.loop_count = Loops();
        if (WebPMuxSetCanvasSize(mux.get(), settings_.width, settings_.height) != WEBP_MUX_OK ||
            WebPMuxSetAnimationParams(mux.get(), &params) != WEBP_MUX_OK ||
            WebPMuxAssemble(mux.get(), &unfolded_.data) != WEBP_MUX_OK)
            return {ExportErrorKind::encoder, 0, "the frames cannot be put together"};
        return {};
    }

    ExportSettings settings_;
    WebPAnimEncoder* encoder_ = nullptr;
    WebPConfig config_{};
    WebPPicture picture_{};
    std::vector<std::uint32_t> previous_;
    std::uint32_t timestamp_ = 0;
    std::vector<std::uint32_t> durations_; ///< each frame added, as written
    std::vector<bool> repeats_;            ///< each frame added: the same as the one before
    OwnedData assembled_;
    OwnedData unfolded_;
};

} // namespace

std::unique_ptr<FrameEncoder> MakeWebPEncoder(const ExportSettings& settings) {
    auto encoder = std::make_unique<WebPEncoder>(settings);
    if (!encoder->Start())
        return nullptr;
    return encoder;
}

} // namespace zoetrel
