// A PNG picture in memory decoded to premultiplied ARGB, where the build has a PNG library.
#pragma once

#include <cstdint>
#include <span>

namespace zoetrel {

/// True when this build decodes PNG pictures (built with libpng).
bool CanDecodePng();

/// Decodes `picture`, a whole PNG of `width` × `height`, into `pixels` (premultiplied ARGB, row
/// after row); false when it does not decode, or not to that size.
bool DecodePng(std::span<const std::uint8_t> picture, int width, int height, std::uint32_t* pixels);

} // namespace zoetrel
