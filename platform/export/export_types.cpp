// What every export format shares: the hundredths a GIF keeps of a delay.
#include "platform/export/export_types.h"

#include <algorithm>

namespace zoetrel {

std::uint16_t GifDelayCs(std::uint32_t delayMs) {
    const std::uint32_t nearest = delayMs / 10 + (delayMs % 10 >= 5 ? 1 : 0);
    return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(nearest, 2, 65535));
}

} // namespace zoetrel
