// ApngFrameSource: an animated PNG's frames, each decoded as a PNG picture of its own.
#include "platform/playback/apng_frame_source.h"

#include "platform/playback/apng_container.h"
#include "platform/playback/png_frame_decoder.h"

#include <memory>
#include <new>
#include <utility>

namespace zoetrel {

ApngFrameSource::ApngFrameSource(const std::filesystem::path& path, Clock clock,
                                 const gif::Limits& limits)
    : PatchFrameSource(path, std::move(clock), limits) {
    if (!Failure())
        Open(limits);
}

ApngFrameSource::ApngFrameSource(std::vector<std::uint8_t> bytes, Clock clock,
                                 const gif::Limits& limits)
    : PatchFrameSource(std::move(bytes), std::move(clock)) {
    Open(limits);
}

void ApngFrameSource::Open(const gif::Limits& limits) {
    if (!CanDecodePng()) {
        Fail(Error::Invalid("this build of the viewer plays no animated PNG"));
        return;
    }
    // The layout points into the file's bytes, which stay until the reader is let go.
    auto layout = std::make_shared<const ApngLayout>(ReadApngLayout(Bytes(), limits));
    if (!layout->error.empty()) {
        Fail(Error::Invalid(layout->error));
        return;
    }
    std::vector<FrameLayout> frames;
    std::vector<FrameTiming> timing;
    frames.reserve(layout->frames.size());
    timing.reserve(layout->frames.size());
    for (const ApngFrame& frame : layout->frames) {
        frames.push_back(frame.layout);
        // As browsers do, and as for GIFs: 10 ms or less plays as 100 ms.
        const std::uint32_t stored = frame.StoredMs();
        timing.push_back({stored <= 10 ? 100u : stored, stored});
    }
    Begin(
        int(layout->width), int(layout->height), zoetrel::LoopRule{layout->plays},
        std::move(frames), std::move(timing),
        [layout](std::uint32_t index, std::uint32_t* pixels) {
            const ApngFrame& frame = layout->frames[index];
            const std::vector<std::uint8_t> picture = ApngFramePicture(*layout, frame);
            return DecodePng(picture, frame.layout.rect.width, frame.layout.rect.height, pixels);
        },
        !layout->damage.empty());
}

} // namespace zoetrel
