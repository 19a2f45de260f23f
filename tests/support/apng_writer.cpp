// Animated PNG fixtures, written chunk by chunk: rows unfiltered, in a zlib stream of stored
// (uncompressed) blocks, so that the writer needs no library and every build has it.
#include "apng_writer.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace testapng {

namespace {

// Big-endian, as PNG wants its integers: 258 becomes 00 00 01 02. Also used for the Adler-32 at
// the end of the zlib stream, which is big-endian as well.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

// The 13 bytes of IHDR. The colour type chosen here must agree with the rows from image_data: one
// index byte a pixel for palette, four bytes for RGBA.
std::vector<std::uint8_t> header(int width, int height, bool palette) {
    std::vector<std::uint8_t> data;
    put32(data, std::uint32_t(width));
    put32(data, std::uint32_t(height));
    data.push_back(8);                  // bit depth
    data.push_back(palette ? 3 : 6);    // palette, or RGBA
    data.insert(data.end(), {0, 0, 0}); // deflate, adaptive filters, not interlaced
    return data;
}

// The frame's rows, each with filter byte 0, as palette indices or RGBA, compressed.
std::vector<std::uint8_t> image_data(int width, int height, const std::vector<Argb>& pixels,
                                     const std::map<Argb, std::uint8_t>* palette) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            // Rows are stored without gaps, so pixels must hold at least width × height entries.
            const Argb pixel = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            if (palette != nullptr) {
                // at() throws std::out_of_range for a colour missing from the map, so chunks() has
                // to collect the colours of every image before it encodes the first.
                raw.push_back(palette->at(pixel));
                continue;
            }
            // The word is 0xAARRGGBB but the file wants R, G, B, A, so alpha moves from the top
            // byte to the end.
            raw.insert(raw.end(), {std::uint8_t(pixel >> 16), std::uint8_t(pixel >> 8),
                                   std::uint8_t(pixel), std::uint8_t(pixel >> 24)});
        }
    }
    // The zlib header: deflate with a 32 KiB window. The two bytes read as one big-endian number
    // must divide by 31, so neither can be changed alone.
    std::vector<std::uint8_t> out = {0x78, 0x01};
    std::size_t at = 0;
    // A stored block holds at most 65535 bytes: 70000 raw bytes become one block of 65535, not
    // final, and a final one of 4465. The test comes last so that empty input still gets its one
    // final block.
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - at, 0xffff);
        out.push_back(at + length == raw.size() ? 1 : 0); // the last block, stored
        // Length and its complement are little-endian here, unlike the numbers of PNG itself:
        // length 5 gives 05 00 FA FF.
        out.push_back(std::uint8_t(length));
        out.push_back(std::uint8_t(length >> 8));
        out.push_back(std::uint8_t(~length));
        out.push_back(std::uint8_t(~length >> 8));
        out.insert(out.end(), raw.begin() + std::ptrdiff_t(at),
                   raw.begin() + std::ptrdiff_t(at + length));
        at += length;
    } while (at < raw.size());
    // The checksum covers the raw rows only, not the block headers. Both sums stay below 65521, so
    // b fits the upper 16 bits.
    std::uint32_t a = 1, b = 0; // Adler-32
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, b << 16 | a);
    return out;
}

// The 26 bytes of fcTL: five 32-bit fields, two 16-bit ones for the delay, then dispose and blend.
// The order is fixed by the format.
std::vector<std::uint8_t> frame_control(std::uint32_t sequence, const Frame& frame) {
    std::vector<std::uint8_t> data;
    put32(data, sequence);
    put32(data, std::uint32_t(frame.width));
    put32(data, std::uint32_t(frame.height));
    put32(data, std::uint32_t(frame.left));
    put32(data, std::uint32_t(frame.top));
    put16(data, frame.delay_num);
    put16(data, frame.delay_den);
    data.push_back(frame.dispose);
    data.push_back(frame.blend);
    return data;
}

} // namespace

Frame solid(int left, int top, int width, int height, Argb colour) {
    Frame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(std::size_t(width) * std::size_t(height), colour);
    return frame;
}

// Computed bit by bit with the reflected polynomial, starting from all ones and inverted at the
// end. Only the first four characters of type count, the same four that assemble writes, so type
// must have at least four. The chunk's length is not covered.
std::uint32_t crc(const std::string& type, const std::vector<std::uint8_t>& data) {
    std::uint32_t value = ~0u;
    auto add = [&value](std::uint8_t byte) {
        value ^= byte;
        for (int k = 0; k < 8; ++k)
            value = (value & 1) ? 0xedb88320u ^ (value >> 1) : value >> 1;
    };
    for (int i = 0; i < 4; ++i)
        add(std::uint8_t(type[std::size_t(i)]));
    for (const std::uint8_t byte : data)
        add(byte);
    return ~value;
}

// Builds the list in file order: IHDR, acTL, the palette if any, the images, IEND. Lengths and
// CRCs are left to assemble, so a list changed in between still gets matching ones.
std::vector<Chunk> chunks(const Animation& animation) {
    std::vector<Chunk> out;
    out.push_back({"IHDR", header(animation.width, animation.height, animation.palette)});
    std::vector<std::uint8_t> control;
    // Counts the frames only; the hidden default image is not one of them.
    put32(control, std::uint32_t(animation.frames.size()));
    put32(control, animation.plays);
    out.push_back({"acTL", control});
    std::map<Argb, std::uint8_t> palette;
    if (animation.palette) {
        auto add = [&palette](const std::vector<Argb>& pixels) {
            // A new colour gets the map's size before insertion as its index, so indices follow
            // first appearance; a repeated colour keeps its first index. The 257th colour would
            // wrap to index 0, but the throw comes at once.
            for (const Argb pixel : pixels)
                if (palette.emplace(pixel, std::uint8_t(palette.size())).second &&
                    palette.size() > 256)
                    throw std::runtime_error("more than 256 colours");
        };
        add(animation.hidden);
        for (const Frame& frame : animation.frames)
            add(frame.pixels);
        std::vector<std::uint8_t> plte(palette.size() * 3), trns(palette.size());
        // The map runs in order of colour value, not of index, so each entry is placed by its
        // index instead of being appended.
        for (const auto& [colour, index] : palette) {
            plte[index * 3u] = std::uint8_t(colour >> 16);
            plte[index * 3u + 1] = std::uint8_t(colour >> 8);
            plte[index * 3u + 2] = std::uint8_t(colour);
            trns[index] = std::uint8_t(colour >> 24);
        }
        out.push_back({"PLTE", plte});
        out.push_back({"tRNS", trns});
    }
    const std::map<Argb, std::uint8_t>* indices = animation.palette ? &palette : nullptr;
    // One counter serves fcTL and fdAT together, while IDAT takes no number. Two frames with the
    // default image as the first give fcTL 0, IDAT, fcTL 1, fdAT 2, fdAT 3.
    std::uint32_t sequence = 0;
    for (std::size_t k = 0; k < animation.frames.size(); ++k) {
        const Frame& frame = animation.frames[k];
        if (k == 0 && !animation.default_is_frame)
            out.push_back(
                {"IDAT", image_data(animation.width, animation.height, animation.hidden, indices)});
        out.push_back({"fcTL", frame_control(sequence++, frame)});
        const std::vector<std::uint8_t> data =
            image_data(frame.width, frame.height, frame.pixels, indices);
        // IDAT is read with the dimensions in IHDR, so this first frame must be as large as the
        // canvas.
        if (k == 0 && animation.default_is_frame) {
            out.push_back({"IDAT", data});
            continue;
        }
        // Two fdAT chunks where the data allows, so that frames in pieces are read too.
        const std::size_t half = data.size() / 2;
        // The cut may fall anywhere in the zlib stream, since a reader joins the pieces. A 1 × 1
        // RGBA frame has 16 bytes, giving two pieces of 8, each behind its own sequence number.
        for (const auto& [from, to] : {std::pair{std::size_t{0}, half}, {half, data.size()}}) {
            if (from == to)
                continue;
            std::vector<std::uint8_t> piece;
            put32(piece, sequence++);
            piece.insert(piece.end(), data.begin() + std::ptrdiff_t(from),
                         data.begin() + std::ptrdiff_t(to));
            out.push_back({"fdAT", piece});
        }
    }
    out.push_back({"IEND", {}});
    return out;
}

std::vector<std::uint8_t> assemble(const std::vector<Chunk>& chunks) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const Chunk& chunk : chunks) {
        // The length counts the data alone, without type and CRC.
        put32(out, std::uint32_t(chunk.data.size()));
        out.insert(out.end(), chunk.type.begin(), chunk.type.begin() + 4);
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        put32(out, crc(chunk.type, chunk.data));
    }
    return out;
}

std::vector<std::uint8_t> encode(const Animation& animation) {
    return assemble(chunks(animation));
}

std::vector<std::uint8_t> encode_still(int width, int height, const std::vector<Argb>& pixels) {
    return assemble({{"IHDR", header(width, height, false)},
                     {"IDAT", image_data(width, height, pixels, nullptr)},
                     {"IEND", {}}});
}

} // namespace testapng
