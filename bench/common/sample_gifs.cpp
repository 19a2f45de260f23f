// The benchmarks' sample pictures, and GIF files of them written frame by frame.
#include "sample_gifs.h"

namespace benchgif {

// Each step can be undone (a shift-xor, or a multiplication by an odd number), so different inputs
// give different results. 0 stays 0.
std::uint32_t Hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}

testgif::Gif LoopingGif(int width, int height, int colours) {
    testgif::Gif gif;
    gif.width = width;
    gif.height = height;
    gif.global_palette = testgif::palette(colours);
    gif.loop_count = 0;
    return gif;
}

testgif::Frame CompressedFrame(int width, int height, int delayCs, int disposal) {
    testgif::Frame frame;
    frame.width = width;
    frame.height = height;
    frame.delay_cs = delayCs;
    frame.disposal = disposal;
    frame.compress = true;
    frame.indices.resize(std::size_t(width) * std::size_t(height));
    return frame;
}

std::vector<std::uint8_t> MovingShapes(int width, int height, int k) {
    std::vector<std::uint8_t> indices(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Bands are 24 pixels wide and 8 indices apart: x = 20, y = 0, k = 1 gives 27 / 24 + 3
            // / 24 = 1, so index 8.
            const int base = ((x + 7 * k) / 24 + (y + 3 * k) / 24) * 8;
            // The shift binds tighter than ^, so the frame number lands in the top byte, clear of
            // pixel numbers below 2^24.
            const std::uint32_t noise = Hash(std::uint32_t(y * width + x) ^ std::uint32_t(k) << 24);
            // One pixel in eight on average may get 1 to 3 added, less than the step of 8 to the
            // next band.
            const int dither = (noise & 0x70) == 0 ? int(noise & 3) : 0;
            indices[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                std::uint8_t((base + dither) & 255);
        }
    return indices;
}

void WriteMovingShapes(const std::filesystem::path& path, int width, int height, int frames,
                       int delayCs, bool smallRegions) {
    testgif::FileWriter out(path, LoopingGif(width, height, 256));
    for (int k = 0; k < frames; ++k) {
        const bool small = smallRegions && k > 0;
        testgif::Frame frame =
            CompressedFrame(small ? width / 10 : width, small ? height / 10 : height, delayCs, 1);
        if (small) {
            // The region is a tenth of the side, so the divisor stays above 0 and the region
            // inside the canvas: width 480, k = 40 gives 520 % 432 = 88.
            frame.left = (k * 13) % (width - frame.width);
            frame.top = (k * 7) % (height - frame.height);
        }
        frame.indices = MovingShapes(frame.width, frame.height, k);
        out.add(frame);
    }
    out.finish();
}

} // namespace benchgif
