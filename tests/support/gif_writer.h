// A small GIF writer for building test fixtures: every field settable, damage made on purpose.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testgif {

/// One image of the file. `indices` are row-major in display order; the writer interlaces them
/// itself when `interlaced` is set.
struct Frame {
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint32_t> local_palette; ///< 0xRRGGBB; empty: no local palette
    bool write_control = true;                ///< write a graphic control extension
    int delay_cs = 10;
    int disposal = 0;
    int transparent = -1; ///< -1: no transparent index
    bool interlaced = false;
    int min_code_size = 0; ///< 0: chosen from the palette size (at least 2)
};

struct Gif {
    int width = 1, height = 1;
    std::vector<std::uint32_t> global_palette; ///< 0xRRGGBB; empty: no global palette
    int background = 0;
    int loop_count = -1; ///< -1: no looping extension; 0: forever; N: N more plays
    std::string version = "89a";
    std::vector<Frame> frames;
    bool trailer = true;
};

/// Encodes with literal-only LZW (a clear code often enough that the code size never grows):
/// valid for every decoder, simple to damage on purpose.
std::vector<std::uint8_t> encode(const Gif& gif);

/// Writes bytes to a file, replacing it.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

/// A palette of n distinct opaque colours.
std::vector<std::uint32_t> palette(int n);

/// A width × height frame filled with one index.
Frame solid(int width, int height, std::uint8_t index, int delay_cs = 10);

} // namespace testgif
