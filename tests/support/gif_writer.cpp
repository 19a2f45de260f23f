// A small GIF writer for building test fixtures.
#include "gif_writer.h"

#include <fstream>
#include <stdexcept>

namespace testgif {
namespace {

// Little-endian, as GIF stores its numbers: 300 becomes 2C 01.
void put16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

// Size field of a palette: 2^(n+1) entries hold `count` colours.
int palette_bits(std::size_t count) {
    // Five colours give 2, since 2 and 4 entries are too few and 8 are enough. The field has three
    // bits, so it stops at 7, which is 256 entries.
    int bits = 0;
    while ((std::size_t{2} << bits) < count && bits < 7) {
        ++bits;
    }
    return bits;
}

void put_palette(std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& colours) {
    // The table must have exactly the size its field announces, or the reader would take the
    // following bytes for colours. Five colours are filled up with three black entries, and
    // colours past the 256th are not written.
    const std::size_t entries = std::size_t{2} << palette_bits(colours.size());
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint32_t c = i < colours.size() ? colours[i] : 0;
        out.push_back(static_cast<std::uint8_t>(c >> 16));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c));
    }
}

// Reorders whole rows into the four GIF passes. A frame 10 rows high is stored as rows 0, 8, 4, 2,
// 6, 1, 3, 5, 7, 9; a pass that starts below the frame adds nothing.
std::vector<std::uint8_t> interlace(const Frame& frame) {
    std::vector<std::uint8_t> out;
    out.reserve(frame.indices.size());
    static const int starts[] = {0, 4, 2, 1};
    static const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = starts[pass]; y < frame.height; y += steps[pass]) {
            const auto row = frame.indices.begin() + static_cast<std::ptrdiff_t>(y) * frame.width;
            out.insert(out.end(), row, row + frame.width);
        }
    }
    return out;
}

// Literal-only LZW: after each clear, emit few enough codes that the table never reaches the
// point where the code size grows.
std::vector<std::uint8_t> lzw_literal(const std::vector<std::uint8_t>& indices, int min_code) {
    const int clear = 1 << min_code;
    const int width = min_code + 1;
    // A decoder adds one table entry for each code after the first that follows a clear. With
    // min_code 8 the width is 9 and 253 indices go between clears: 252 entries from 258 on leave
    // the next free code at 510, short of the 512 where codes would grow to 10 bits.
    const int per_clear = (1 << width) - clear - 3;
    std::vector<std::uint8_t> bytes;
    std::uint32_t acc = 0;
    int bits = 0;
    auto emit = [&](int code) {
        acc |= static_cast<std::uint32_t>(code) << bits;
        bits += width;
        while (bits >= 8) {
            bytes.push_back(static_cast<std::uint8_t>(acc & 0xff));
            acc >>= 8;
            bits -= 8;
        }
    };
    int since_clear = 0;
    emit(clear);
    for (std::uint8_t index : indices) {
        if (since_clear >= per_clear) {
            emit(clear);
            since_clear = 0;
        }
        // The mask keeps an index too large for min_code from being read as the clear or end code.
        emit(index & (clear - 1));
        ++since_clear;
    }
    emit(clear + 1);
    // The last bits go out in a byte of their own, with zeros above them.
    if (bits > 0) {
        bytes.push_back(static_cast<std::uint8_t>(acc & 0xff));
    }
    return bytes;
}

// Packs codes of varying width, least significant bit first. Fewer than 8 bits stay in the
// accumulator between calls.
class BitWriter {
public:
    // The code is not masked: a value wider than bits would be ORed into the code after it.
    void put(int code, int bits) {
        acc_ |= static_cast<std::uint64_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            bytes_.push_back(static_cast<std::uint8_t>(acc_ & 0xff));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    // Writes out the partial last byte and hands the bytes over by move, leaving the writer's bit
    // state cleared.
    std::vector<std::uint8_t> finish() {
        if (count_ > 0) {
            bytes_.push_back(static_cast<std::uint8_t>(acc_ & 0xff));
        }
        acc_ = 0;
        count_ = 0;
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t acc_ = 0;
    int count_ = 0;
};

// Each sub-block is a length byte and up to 255 bytes: 600 bytes go out as 255, 255 and 90. The
// closing zero ends the chain, and empty data gives that zero alone.
void put_sub_blocks(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& data) {
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
}

} // namespace

// Greedy LZW: extends the prefix while the table knows it with the next index, else emits the
// prefix's code, enters the longer string and starts again from that index.
std::vector<std::uint8_t> lzw_compress(const std::vector<std::uint8_t>& indices, int min_code_size,
                                       int deferred) {
    const int clear = 1 << min_code_size;
    const int end = clear + 1;
    // (prefix code, next index) -> code, valid when its generation matches the current one.
    static thread_local std::vector<std::uint32_t> table;
    // The table has over a million entries and is kept for the thread's later calls. Raising the
    // generation empties it without touching them; zeroed entries never match, as the first
    // restart already makes the generation 1.
    static thread_local std::uint32_t generation = 0;
    if (table.empty()) {
        table.assign(std::size_t{4096} * 256, 0);
    }
    BitWriter out;
    int width = min_code_size + 1;
    int next = clear + 2;
    int full_codes = 0;
    auto emit = [&](int code) {
        out.put(code, width);
        // A decoder enters each string one code later than this encoder, so the width is tested
        // here, before the caller raises next. With min_code_size 2, next is 6, 7 and 8 at the
        // first three codes after a clear: the third still takes 3 bits, the fourth 4.
        if (code != clear && next >= (1 << width) && width < 12) {
            ++width;
        }
    };
    auto restart = [&] {
        // The clear code must go out at the old width; only then does the decoder fall back to the
        // short codes.
        emit(clear);
        width = min_code_size + 1;
        next = clear + 2;
        full_codes = 0;
        // An entry keeps its code in the low 12 bits and the generation in the 20 above. Before
        // the generation outgrows them the table is really wiped, so that old entries cannot match
        // again.
        if (++generation >= (1u << 20)) {
            std::fill(table.begin(), table.end(), 0u);
            generation = 1;
        }
    };
    restart();
    if (indices.empty()) {
        emit(end);
        return out.finish();
    }
    const int mask = clear - 1;
    int prefix = indices[0] & mask;
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const int c = indices[i] & mask;
        const std::size_t key =
            static_cast<std::size_t>(prefix) * 256 + static_cast<std::size_t>(c);
        if ((table[key] >> 12) == generation) {
            prefix = static_cast<int>(table[key] & 0xfff);
            continue;
        }
        emit(prefix);
        // Codes end at 4095. With a full table nothing more is entered and the 12-bit codes are
        // counted until they exceed deferred.
        if (next < 4096) {
            table[key] = (generation << 12) | static_cast<std::uint32_t>(next);
            ++next;
        } else if (++full_codes > deferred) {
            restart();
        }
        // Without deferral the clear follows at once when code 4095 has been assigned. The prefix
        // set below is a single index, so it is valid in the emptied table too.
        if (next == 4096 && deferred == 0) {
            restart();
        }
        prefix = c;
    }
    emit(prefix);
    emit(end);
    return out.finish();
}

std::vector<std::uint8_t> pack_codes(const std::vector<Code>& codes) {
    BitWriter out;
    for (const Code& code : codes) {
        out.put(code.value, code.bits);
    }
    return out.finish();
}

// The application must have at least 11 characters, identifier and authentication code together;
// the rest is ignored. The 3 is the length of the sub-block holding the 1 and the 16-bit count.
std::vector<std::uint8_t> loop_block(const std::string& application, int loop_count) {
    std::vector<std::uint8_t> out{0x21, 0xff, 11};
    out.insert(out.end(), application.begin(), application.begin() + 11);
    out.push_back(3);
    out.push_back(1);
    put16(out, loop_count);
    out.push_back(0);
    return out;
}

std::vector<std::uint8_t> comment_block(const std::string& text) {
    std::vector<std::uint8_t> out{0x21, 0xfe};
    put_sub_blocks(out, std::vector<std::uint8_t>(text.begin(), text.end()));
    return out;
}

namespace {

// The file's start: signature, screen, global palette, looping extension.
void put_header(std::vector<std::uint8_t>& out, const Gif& gif) {
    const std::string signature = "GIF" + gif.version;
    out.insert(out.end(), signature.begin(), signature.end());
    put16(out, gif.width);
    put16(out, gif.height);
    const bool global = !gif.global_palette.empty();
    // The high bit announces a global palette and the low three give its size: five colours make
    // 0xF2. Without one the size bits stay 0 and no table follows.
    out.push_back(static_cast<std::uint8_t>(
        global ? 0x80 | 0x70 | palette_bits(gif.global_palette.size()) : 0x70));
    out.push_back(static_cast<std::uint8_t>(gif.background));
    out.push_back(0);
    if (global) {
        put_palette(out, gif.global_palette);
    }
    if (gif.loop_count >= 0) {
        const char app[] = "NETSCAPE2.0";
        out.insert(out.end(), {0x21, 0xff, 11});
        // The count of 11 leaves out the string's terminating null.
        out.insert(out.end(), app, app + 11);
        out.insert(out.end(), {3, 1});
        put16(out, gif.loop_count);
        out.push_back(0);
    }
    out.insert(out.end(), gif.before_frames.begin(), gif.before_frames.end());
}

void put_frame(std::vector<std::uint8_t>& out, const Gif& gif, const Frame& frame) {
    out.insert(out.end(), frame.before.begin(), frame.before.end());
    // Only frames encoded from their indices are checked; a ready code stream may come without
    // any.
    if (frame.image_data.empty() &&
        frame.indices.size() != static_cast<std::size_t>(frame.width) * frame.height) {
        throw std::invalid_argument("frame indices do not match its size");
    }
    if (frame.write_control) {
        out.insert(out.end(), {0x21, 0xf9, 4});
        // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: disposal 2 with a
        // transparent index gives 9.
        out.push_back(static_cast<std::uint8_t>(((frame.disposal & 7) << 2) |
                                                (frame.transparent >= 0 ? 1 : 0)));
        put16(out, frame.delay_cs);
        out.push_back(static_cast<std::uint8_t>(frame.transparent >= 0 ? frame.transparent : 0));
        out.push_back(0);
    }
    out.push_back(0x2c);
    put16(out, frame.left);
    put16(out, frame.top);
    put16(out, frame.width);
    put16(out, frame.height);
    const bool local = !frame.local_palette.empty();
    out.push_back(
        static_cast<std::uint8_t>((local ? 0x80 | palette_bits(frame.local_palette.size()) : 0) |
                                  (frame.interlaced ? 0x40 : 0)));
    if (local) {
        put_palette(out, frame.local_palette);
    }
    // Without a local palette the frame's code size follows the global one, so gif must be the one
    // whose header is in the file.
    const auto& colours = local ? frame.local_palette : gif.global_palette;
    // Five colours give 3 bits. The lower bound of 2 is GIF's own, for images of two colours as
    // well.
    const int min_code = frame.min_code_size > 0 ? frame.min_code_size
                                                 : std::max(2, palette_bits(colours.size()) + 1);
    out.push_back(static_cast<std::uint8_t>(min_code));
    if (!frame.image_data.empty()) {
        put_sub_blocks(out, frame.image_data);
        return; // the indices may not be there at all
    }
    // The two branches differ in kind, so the result is a temporary even without interlacing,
    // where the indices are copied; the reference keeps it alive to the end of the function.
    const auto& ordered = frame.interlaced ? interlace(frame) : frame.indices;
    if (frame.compress) {
        put_sub_blocks(out, lzw_compress(ordered, min_code, frame.defer_clear ? 40 : 0));
    } else {
        put_sub_blocks(out, lzw_literal(ordered, min_code));
    }
}

} // namespace

std::vector<std::uint8_t> encode(const Gif& gif) {
    std::vector<std::uint8_t> out;
    put_header(out, gif);
    for (const Frame& frame : gif.frames) {
        put_frame(out, gif, frame);
    }
    if (gif.trailer) {
        out.push_back(0x3b);
    }
    return out;
}

std::vector<std::uint8_t> encode_frame(const Gif& gif, const Frame& frame) {
    std::vector<std::uint8_t> out;
    put_frame(out, gif, frame);
    return out;
}

// Keeps a copy of gif without its frames, since later frames still need its global palette and
// finish its trailer flag. A file that could not be opened shows up here, when writing the header
// throws.
FileWriter::FileWriter(const std::filesystem::path& path, const Gif& gif)
    : path_(path), gif_(gif), file_(path, std::ios::binary | std::ios::trunc) {
    gif_.frames.clear();
    std::vector<std::uint8_t> header;
    put_header(header, gif_);
    add_encoded(header);
}

void FileWriter::add(const Frame& frame) {
    add_encoded(encode_frame(gif_, frame));
}

void FileWriter::add_encoded(const std::vector<std::uint8_t>& bytes) {
    file_.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    if (!file_) {
        throw std::runtime_error("cannot write " + path_.string());
    }
    // Reached only after a successful write, so failed bytes are not counted.
    written_ += bytes.size();
}

// Must come last, and once, because it closes the stream. Closing flushes what is still buffered,
// so the second check catches errors that appear only then.
void FileWriter::finish() {
    if (gif_.trailer) {
        add_encoded({0x3b});
    }
    file_.close();
    if (!file_) {
        throw std::runtime_error("cannot write " + path_.string());
    }
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<std::uint32_t> palette(int n) {
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < n; ++i) {
        const auto v = static_cast<std::uint32_t>(i);
        // Each channel multiplies by an odd number modulo 256, which maps 0 to 255 onto different
        // values, so up to 256 colours are distinct. Entry 1 is 0x468AC8.
        colours.push_back(((v * 53u + 17u) & 0xff) << 16 | ((v * 97u + 41u) & 0xff) << 8 |
                          ((v * 193u + 7u) & 0xff));
    }
    return colours;
}

Frame solid(int width, int height, std::uint8_t index, int delay_cs) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.delay_cs = delay_cs;
    frame.indices.assign(static_cast<std::size_t>(width) * height, index);
    return frame;
}

} // namespace testgif
