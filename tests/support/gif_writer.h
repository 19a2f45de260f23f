// A small GIF writer for building test fixtures: every field settable, damage made on purpose.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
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
    int min_code_size = 0;    ///< 0: chosen from the palette size (at least 2)
    bool compress = false;    ///< real LZW with growing code sizes instead of literal-only codes
    bool defer_clear = false; ///< with compress: go on at 12 bits with a full table for a while
    /// If not empty: the code stream, used as it stands (`indices` are then not needed).
    std::vector<std::uint8_t> image_data;
    std::vector<std::uint8_t> before; ///< raw bytes written before the frame's blocks
};

struct Gif {
    int width = 1, height = 1;
    std::vector<std::uint32_t> global_palette; ///< 0xRRGGBB; empty: no global palette
    int background = 0;
    int loop_count = -1; ///< -1: no looping extension; 0: forever; N: N more plays
    std::string version = "89a";
    std::vector<Frame> frames;
    bool trailer = true;
    std::vector<std::uint8_t> before_frames; ///< raw bytes after the looping extension
};

/// One code of a hand-made code stream and the number of bits it takes.
struct Code {
    int value = 0;
    int bits = 3;
};

/// Encodes with literal-only LZW (a clear code often enough that the code size never grows):
/// valid for every decoder, simple to damage on purpose.
std::vector<std::uint8_t> encode(const Gif& gif);

/// One frame's blocks as `encode` writes them in `gif` (its control extension, descriptor and
/// data), for writing a file frame by frame.
std::vector<std::uint8_t> encode_frame(const Gif& gif, const Frame& frame);

/// Writes a GIF to a file frame by frame, so that a large file is never held whole in memory:
/// the header of `gif` (its frames are not written) at once, each frame as it is added, and the
/// trailer at `finish`. Throws std::runtime_error when the file cannot be written.
class FileWriter {
public:
    FileWriter(const std::filesystem::path& path, const Gif& gif);
    void add(const Frame& frame);
    /// Adds bytes as they stand (a frame from `encode_frame`, written again).
    void add_encoded(const std::vector<std::uint8_t>& bytes);
    void finish();
    /// Bytes written so far.
    std::uint64_t written() const { return written_; }

private:
    std::filesystem::path path_;
    Gif gif_;
    std::ofstream file_;
    std::uint64_t written_ = 0;
};

/// LZW-compresses indices the way common encoders do: codes grow to 12 bits, and a clear code
/// follows a full table (after `deferred` more 12-bit codes when it is above 0).
std::vector<std::uint8_t> lzw_compress(const std::vector<std::uint8_t>& indices, int min_code_size,
                                       int deferred = 0);

/// Packs codes, least significant bit first, into a code stream.
std::vector<std::uint8_t> pack_codes(const std::vector<Code>& codes);

/// An application extension block ("NETSCAPE2.0" or "ANIMEXTS1.0") with a loop count.
std::vector<std::uint8_t> loop_block(const std::string& application, int loop_count);

/// A comment extension holding `text` (any length, split into sub-blocks).
std::vector<std::uint8_t> comment_block(const std::string& text);

/// Writes bytes to a file, replacing it.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

/// A palette of n distinct opaque colours.
std::vector<std::uint32_t> palette(int n);

/// A width × height frame filled with one index.
Frame solid(int width, int height, std::uint8_t index, int delay_cs = 10);

} // namespace testgif
