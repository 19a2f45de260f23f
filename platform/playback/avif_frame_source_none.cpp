// This build has no libavif: an AVIF file is refused with a message.
#include "platform/playback/avif_frame_source.h"

#include <utility>

namespace zoetrel {

AvifFrameSource::AvifFrameSource(const std::filesystem::path& path, Clock clock,
                                 const gif::Limits& limits)
    : PatchFrameSource(path, std::move(clock), limits) {
    Open(limits);
}

AvifFrameSource::AvifFrameSource(std::vector<std::uint8_t> bytes, Clock clock,
                                 const gif::Limits& limits)
    : PatchFrameSource(std::move(bytes), std::move(clock)) {
    Open(limits);
}

void AvifFrameSource::Open(const gif::Limits&) {
    if (!Failure())
        Fail(Error::Invalid("this build of the viewer plays no AVIF picture"));
}

} // namespace zoetrel
