// GIF export where giflib is not at hand (the Windows build): every GIF export says so, and
// nothing is written.
#include "platform/export/frame_encoder.h"

namespace zoetrel {

namespace {

class NoGifEncoder final : public FrameEncoder {
public:
    ExportError Add(std::span<const std::uint32_t>, std::uint32_t, std::size_t) override {
        return Refusal();
    }
    ExportError Finish(std::span<const std::uint8_t>&) override { return Refusal(); }

private:
    static ExportError Refusal() {
        return {ExportErrorKind::encoder, 0, "this build cannot write GIF files (no giflib)"};
    }
};

} // namespace

std::unique_ptr<FrameEncoder> MakeGifEncoder(const ExportSettings&) {
    return std::make_unique<NoGifEncoder>();
}

} // namespace zoetrel
