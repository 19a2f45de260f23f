// Animated PNG fixtures for tests and benchmarks, written chunk by chunk, without a library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testapng {

/// Colours are 0xAARRGGBB words, not premultiplied.
using Argb = std::uint32_t;

/// One frame as stored: its rectangle, its pixels, its delay and how it meets the canvas.
struct Frame {
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<Argb> pixels; ///< width × height
    std::uint16_t delay_num = 1, delay_den = 10;
    std::uint8_t dispose = 0; ///< 0 none, 1 background, 2 previous
    std::uint8_t blend = 0;   ///< 0 source, 1 over
};

struct Animation {
    int width = 1, height = 1;
    std::uint32_t plays = 0; ///< 0: forever
    bool palette = false;    ///< colour type 3 with PLTE and tRNS, else 8-bit RGBA
    /// Whether the first frame's control chunk comes before IDAT (the default image is the
    /// first frame); when not, IDAT holds `hidden` (width × height), which is no frame.
    bool default_is_frame = true;
    std::vector<Argb> hidden;
    std::vector<Frame> frames;
};

/// A chunk before it is written: the type and its data (the length and CRC are computed).
struct Chunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

/// A frame of one colour.
Frame solid(int left, int top, int width, int height, Argb colour);

/// The animation's chunks, in the order written (the signature not included).
std::vector<Chunk> chunks(const Animation& animation);
/// The signature and the chunks, each with its length and CRC.
std::vector<std::uint8_t> assemble(const std::vector<Chunk>& chunks);
/// The animation as a file.
std::vector<std::uint8_t> encode(const Animation& animation);
/// A still PNG (no animation chunks), 8-bit RGBA.
std::vector<std::uint8_t> encode_still(int width, int height, const std::vector<Argb>& pixels);

/// The CRC-32 of a chunk's type and data, as PNG stores it.
std::uint32_t crc(const std::string& type, const std::vector<std::uint8_t>& data);

} // namespace testapng
