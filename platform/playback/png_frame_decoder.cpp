// A PNG picture in memory decoded by libpng's simplified reader.
#include "platform/playback/png_frame_decoder.h"

#include <bit>
#include <cstring>
#include <png.h>

namespace zoetrel {

bool CanDecodePng() {
    return true;
}

bool DecodePng(std::span<const std::uint8_t> picture, int width, int height,
               std::uint32_t* pixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, picture.data(), picture.size()))
        return false;
    if (image.width != png_uint_32(width) || image.height != png_uint_32(height)) {
        png_image_free(&image);
        return false;
    }
    // BGRA bytes are ARGB in a 32-bit word on little-endian machines.
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    if (!png_image_finish_read(&image, nullptr, pixels, 0, nullptr))
        return false; // the reader frees the image on failure
    const std::size_t count = std::size_t(width) * std::size_t(height);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t pixel = pixels[i];
        const std::uint32_t alpha = pixel >> 24;
        if (alpha == 0xff)
            continue;
        std::uint32_t out = alpha << 24;
        for (int shift = 0; shift < 24; shift += 8)
            out |= ((((pixel >> shift) & 0xff) * alpha + 127) / 255) << shift;
        pixels[i] = out;
    }
    return true;
}

} // namespace zoetrel
