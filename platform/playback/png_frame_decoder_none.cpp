// This build has no PNG library: no PNG picture decodes.
#include "platform/playback/png_frame_decoder.h"

namespace zoetrel {

bool CanDecodePng() {
    return false;
}

bool DecodePng(std::span<const std::uint8_t>, int, int, std::uint32_t*) {
    return false;
}

} // namespace zoetrel
