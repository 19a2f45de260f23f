// LZW decoding: growing code sizes, full tables, every code size, and codes that cannot be trusted.
#include "engine_util.h"
#include "gif_writer.h"

#include "gif/lzw.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using enginetest::decode_all;
using gif::Status;
using testgif::Code;

// Each pixel is drawn on its own, so repeats are short. The same seed gives the same data, and
// `colours` must be at least 1, as it is the modulus.
std::vector<std::uint8_t> noise(std::size_t n, int colours, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out(n);
    for (auto& v : out) {
        v = static_cast<std::uint8_t>(rng() % static_cast<unsigned>(colours));
    }
    return out;
}

// Runs of one index of random lengths: long table strings.
std::vector<std::uint8_t> runs(std::size_t n, int colours, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out;
    while (out.size() < n) {
        const auto v = static_cast<std::uint8_t>(rng() % static_cast<unsigned>(colours));
        // The run is 1 to 300 long, cut so that the result has exactly n entries. The template
        // argument is spelled out because the generator's result type need not be std::size_t.
        out.insert(out.end(), std::min<std::size_t>(1 + rng() % 300, n - out.size()), v);
    }
    return out;
}

// A min_code_size of 0 leaves the choice to the writer and does not put a code size of 0 in the
// file. That can only be had by patching the byte, as a later test does.
struct RoundTrip {
    const char* name;
    int width, height, colours, min_code_size;
    bool interlaced, deferred, noisy;
};

TEST(GifLzw, CompressedFramesDecodeExactly) {
    const RoundTrip cases[] = {
        {"noise 256", 200, 150, 256, 0, false, false, true},
        {"noise 256 deferred clear", 200, 150, 256, 0, false, true, true},
        {"runs 256", 300, 200, 256, 0, false, false, false},
        {"runs 16 interlaced", 123, 77, 16, 0, true, false, false},
        {"noise 4 interlaced deferred", 97, 61, 4, 0, true, true, true},
        {"two colours, code size 1", 64, 64, 2, 1, false, false, true},
        {"two colours, code size 2", 64, 64, 2, 0, false, false, false},
        {"wide codes for few colours", 80, 40, 8, 8, false, false, true},
        {"one row", 5000, 1, 256, 0, false, false, true},
        {"one column interlaced", 1, 333, 16, 0, true, false, true},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        testgif::Gif g;
        g.width = c.width;
        g.height = c.height;
        g.global_palette = testgif::palette(c.colours);
        testgif::Frame f;
        f.width = c.width;
        f.height = c.height;
        const std::size_t n = static_cast<std::size_t>(c.width) * c.height;
        // Noise fills the table with many short strings, while runs build long ones. Both are
        // needed, since they stress different sides of the decoder.
        f.indices = c.noisy ? noise(n, c.colours, 7) : runs(n, c.colours, 7);
        f.compress = true;
        f.defer_clear = c.deferred;
        f.interlaced = c.interlaced;
        f.min_code_size = c.min_code_size;
        g.frames.push_back(f);
        const auto result = decode_all(testgif::encode(g));
        ASSERT_EQ(result.status, Status::ok) << result.message;
        ASSERT_EQ(result.frames.size(), 1u);
        EXPECT_EQ(result.frames[0].pixels_decoded, n);
        // f.indices is in display order for interlaced frames too: the writer reorders the rows
        // and the decoder has to put them back.
        EXPECT_EQ(enginetest::indices_of(result.frames[0]), f.indices);
    }
}

// Hand-made code streams on a 4 × 1 frame with a 4-colour palette (clear 4, end 5).
struct Stream {
    const char* name;
    int min_code_size;
    // Each pair is a code and its width in bits, and the widths have to follow the table's growth.
    // In the plain stream, after the clear, 1 adds nothing, 2 adds entry 6 and 3 adds entry 7. The
    // next entry would be 8, which needs 4 bits, so the codes after that are 4 bits wide.
    std::vector<Code> codes;
    // A full frame decides this, not the end code: four pixels without an end code are ok, while
    // an end code after one pixel is damage.
    Status status;
    std::vector<std::uint8_t> decoded; ///< the pixels the data filled
};

TEST(GifLzw, UntrustedCodeStreams) {
    // The boundary is the next free entry, which is 6 right after a clear and one literal. Code 6
    // is then valid and means the previous string plus its own first index, so after 1 it gives 1
    // 1. Code 7 at the same point is damage. Straight after a clear there is no previous string,
    // so even 6 is refused.
    const Stream cases[] = {
        {"plain", 2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}, Status::ok, {1, 2, 3, 0}},
        {"no clear first", 2, {{1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}, Status::ok, {1, 2, 3, 0}},
        {"table code", 2, {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {5, 4}}, Status::ok, {1, 2, 1, 2}},
        {"code equal to next",
         2,
         {{4, 3}, {1, 3}, {6, 3}, {1, 3}, {5, 3}},
         Status::ok,
         {1, 1, 1, 1}},
        // Codes past a full frame are ignored, whatever they are, as browsers ignore them.
        {"more pixels than the frame",
         2,
         {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}},
         Status::ok,
         {1, 1, 1, 1}},
        {"full frame, then a code beyond the table",
         2,
         {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {15, 4}, {5, 4}},
         Status::ok,
         {1, 2, 3, 0}},
        {"code beyond the table", 2, {{4, 3}, {1, 3}, {7, 3}, {5, 3}}, Status::corrupt_lzw, {1}},
        {"table code right after clear", 2, {{4, 3}, {6, 3}, {5, 3}}, Status::corrupt_lzw, {}},
        {"end code early", 2, {{4, 3}, {1, 3}, {5, 3}}, Status::corrupt_lzw, {1}},
        {"data ends without end code", 7, {{128, 8}, {1, 8}, {2, 8}}, Status::corrupt_lzw, {1, 2}},
        {"full frame without end code",
         2,
         {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}},
         Status::ok,
         {1, 2, 3, 0}},
        {"clear resets the table",
         2,
         {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {6, 3}, {5, 3}},
         Status::corrupt_lzw,
         {1, 2}},
        {"code size 12", 12, {{4096, 13}, {1, 13}, {4097, 13}}, Status::corrupt_lzw, {}},
        {"code size 9 literals",
         9,
         {{512, 10}, {1, 10}, {2, 10}, {255, 10}, {0, 10}, {513, 10}},
         Status::ok,
         {1, 2, 255, 0}},
        {"code size 11 literal beyond any palette",
         11,
         {{2048, 12}, {1, 12}, {300, 12}},
         Status::corrupt_lzw,
         {1}},
        {"code size 1",
         1,
         {{2, 2}, {1, 2}, {0, 3}, {1, 3}, {0, 3}, {3, 3}},
         Status::ok,
         {1, 0, 1, 0}},
    };
    for (const Stream& c : cases) {
        SCOPED_TRACE(c.name);
        testgif::Gif g;
        g.width = 4;
        g.height = 1;
        g.global_palette = testgif::palette(4);
        testgif::Frame f = testgif::solid(4, 1, 0);
        f.min_code_size = c.min_code_size;
        // The packed codes stand in for the compressed pixels, so the zeros given to solid() do
        // not reach the file.
        f.image_data = testgif::pack_codes(c.codes);
        g.frames.push_back(f);
        const auto result = decode_all(testgif::encode(g));
        EXPECT_EQ(result.status, c.status) << result.message;
        ASSERT_EQ(result.frames.size(), 1u);
        const gif::Frame& frame = result.frames[0];
        // The buffer has the frame's full size even when decoding stopped early. Only the first
        // pixels_decoded entries are compared, because the rest carry no meaning.
        ASSERT_EQ(frame.indices.size(), 4u);
        ASSERT_EQ(frame.pixels_decoded, c.decoded.size());
        EXPECT_EQ(std::vector<std::uint8_t>(frame.indices.begin(),
                                            frame.indices.begin() +
                                                static_cast<std::ptrdiff_t>(c.decoded.size())),
                  c.decoded);
    }
}

// On purpose, unlike Firefox (which stops at a damaged frame): the frames after it still play.
TEST(GifLzw, DamageInOneFrameKeepsTheOthers) {
    testgif::Gif g;
    g.width = 4;
    g.height = 1;
    g.global_palette = testgif::palette(4);
    g.frames.push_back(testgif::solid(4, 1, 1));
    g.frames.push_back(testgif::solid(4, 1, 2));
    // After the clear, 2 gives one pixel. Code 7 then lies past the next free entry, 6, and ends
    // this frame with one of its four pixels.
    g.frames.back().image_data = testgif::pack_codes({{4, 3}, {2, 3}, {7, 3}});
    g.frames.push_back(testgif::solid(4, 1, 3));
    const auto result = decode_all(testgif::encode(g));
    ASSERT_EQ(result.frames.size(), 3u);
    EXPECT_EQ(result.status, Status::corrupt_lzw);
    // Damage and error differ: the status reports the damaged frame, yet the result still counts
    // as usable. The message counts frames from 1, so index 1 is frame 2.
    EXPECT_FALSE(gif::is_error(result.status));
    EXPECT_NE(result.message.find("frame 2"), std::string::npos) << result.message;
    EXPECT_EQ(result.frames[1].pixels_decoded, 1u);
    EXPECT_EQ(enginetest::indices_of(result.frames[2]), std::vector<std::uint8_t>(4, 3));
}

// Keeps the indices of stored positions [begin, end) and drops the rest, as a clipped frame does.
class Window final : public gif::detail::IndexSink {
public:
    Window(std::uint64_t begin, std::uint64_t end) : begin_(begin), end_(end) {}

    // `at` is a position in stored order. A block may straddle an edge of the window, so each
    // index is tested by itself.
    void put(std::uint64_t at, const std::uint8_t* indices, std::uint32_t count) override {
        EXPECT_EQ(at, next_) << "the output comes in order, without gaps";
        next_ = at + count;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (at + i >= begin_ && at + i < end_) {
                kept[at + i - begin_] = indices[i];
            }
        }
    }
    // Besides answering, this moves next_ past a refused block, which is why next_ is mutable.
    // Without that, the next put() would look like a gap. For a window from 10, a block of 5 at
    // position 5 ends just before it and is refused, while a block of 6 is wanted for its last
    // index.
    bool wants(std::uint64_t at, std::uint32_t count) const override {
        const bool wanted = at < end_ && at + count > begin_;
        if (!wanted) {
            next_ = at + count; // skipped, not put
        }
        return wanted;
    }

    // Keyed by the distance from begin_. A map, unlike a filled vector, shows which positions were
    // never delivered.
    std::map<std::uint64_t, std::uint8_t> kept;

private:
    std::uint64_t begin_, end_;
    mutable std::uint64_t next_ = 0;
};

// Minimum code sizes 0 and 1 are below what the format asks for, yet browsers decode them like
// any other (a clear code of 1 or 2, the table growing as usual), and so does the engine: both of
// its decoders, and a whole file with size 0 (which only the hand can write: one literal, 0).
TEST(GifLzw, CodeSizesZeroAndOneDecodeLikeAnyOther) {
    // One table serves all the calls and is not cleared between them, so each decode has to cope
    // with what the previous one left in it.
    std::vector<std::uint64_t> table(gif::detail::lzw_table_entries);
    // With one colour, the codes stand for runs of 1, 2, 3 and so on zeros. Entries 3 to 4095 are
    // used up after 1 + 2 + … + 4094 = 8,382,465 pixels, so 9 million are enough to go past a full
    // table.
    for (const unsigned code_size : {0u, 1u}) {
        SCOPED_TRACE(code_size);
        // Long enough to fill the table and clear it again (one run of zeros fills it slowly).
        const auto indices =
            code_size == 0 ? std::vector<std::uint8_t>(9'000'000, 0) : noise(40000, 2, 3);
        auto stream = testgif::lzw_compress(indices, static_cast<int>(code_size));
        // The length is taken before the padding is added. The decoder is told the real size, and
        // the zero bytes behind it are only there as room for reading.
        const std::size_t size = stream.size();
        stream.resize(size + gif::detail::lzw_input_padding, 0);
        // The data holds only 0 and 1, so any 9 still inside its range marks a position the
        // decoder never wrote.
        std::vector<std::uint8_t> out(indices.size() + 8, 9);
        const auto kept = gif::detail::decode_lzw(stream.data(), size, code_size, out.data(),
                                                  indices.size(), table.data());
        EXPECT_EQ(kept.end, gif::detail::LzwEnd::end_code);
        ASSERT_EQ(kept.written, indices.size());
        EXPECT_TRUE(std::equal(indices.begin(), indices.end(), out.begin()));
        // Only the last 5000 indices are kept. They come out right only if the table was kept up
        // correctly through all the output dropped before them.
        const std::uint64_t begin = indices.size() - 5000;
        Window window(begin, indices.size());
        const auto dropped = gif::detail::decode_lzw_to(stream.data(), size, code_size,
                                                        indices.size(), table.data(), window);
        EXPECT_EQ(dropped.end, kept.end);
        EXPECT_EQ(dropped.written, kept.written);
        ASSERT_EQ(window.kept.size(), 5000u);
        for (const auto& [at, index] : window.kept) {
            ASSERT_EQ(index, indices[begin + at]) << at;
        }
    }

    // Clear (1 bit), 0, then 0 0 from the table (2 bits), 0 and the end (3 bits).
    testgif::Gif g;
    g.width = 4;
    g.height = 1;
    g.global_palette = {0x00ff00, 0x0000ff};
    g.frames.push_back(testgif::solid(4, 1, 0));
    // Without a control extension the image descriptor directly follows the palette, which the
    // byte offset below depends on.
    g.frames[0].write_control = false;
    // With code size 0 the clear code is 1, the end is 2 and the first free entry is 3. Code 3
    // arrives just as it is due, so it means the last string plus its first index, 0 0. The pixels
    // add up to 1 + 2 + 1 = 4.
    g.frames[0].image_data = testgif::pack_codes({{1, 1}, {0, 1}, {3, 2}, {0, 3}, {2, 3}});
    auto bytes = testgif::encode(g);
    // 13 bytes of header and screen, 6 for two palette colours and 10 for the image descriptor put
    // the code size at offset 29.
    const std::size_t code_size_at = 13 + 6 + 10;
    ASSERT_EQ(bytes[code_size_at], 2);
    bytes[code_size_at] = 0;
    const auto result = decode_all(bytes);
    EXPECT_EQ(result.status, Status::ok) << result.message;
    ASSERT_EQ(result.frames.size(), 1u);
    EXPECT_EQ(result.frames[0].pixels_decoded, 4u);
    EXPECT_EQ(enginetest::indices_of(result.frames[0]), std::vector<std::uint8_t>(4, 0));
    const auto canvases = enginetest::compose_all(bytes);
    ASSERT_EQ(canvases.size(), 1u);
    EXPECT_EQ(canvases[0], std::vector<gif::Pixel>(4, enginetest::opaque(0x00ff00)));
}

// The decoder that drops output agrees with the one that keeps it, on clean and damaged streams
// alike: the same count, the same ending and the same indices where it keeps them.
TEST(GifLzw, DroppingDecoderAgreesWithTheKeepingOne) {
    std::mt19937 rng(1216);
    std::vector<std::uint64_t> table(gif::detail::lzw_table_entries);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int min_code_size = 1 + static_cast<int>(rng() % 8);
        const int colours = 1 << min_code_size;
        const std::size_t pixels = 1 + rng() % 20000;
        const auto indices =
            round % 2 == 0 ? runs(pixels, colours, rng()) : noise(pixels, colours, rng());
        // The stream is written with a code size of at least 2, so two-colour data uses 2. The
        // decoders below have to be given the same value.
        std::vector<std::uint8_t> stream =
            testgif::lzw_compress(indices, std::max(2, min_code_size), round % 3 == 0 ? 40 : 0);
        // Two rounds in four stay undamaged. As the picture's kind alternates with the round,
        // flipped bits always meet noise and cuts always meet runs.
        switch (round % 4) {
        case 1: // flipped bits
            for (int i = 0; i < 3; ++i) {
                stream[rng() % stream.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            }
            break;
        case 2: // cut short
            // The new length is below the old one, so at least one byte goes, and nothing at all
            // may remain.
            stream.resize(rng() % stream.size());
            break;
        default:
            break;
        }
        const unsigned code_size = static_cast<unsigned>(std::max(2, min_code_size));
        // Every fifth round asks for about half the pixels, so the output fills before the stream
        // ends. The others ask for up to 9 more than were encoded. The size is never zero.
        const std::uint64_t out_size = round % 5 == 0 ? pixels / 2 + 1 : pixels + rng() % 10;
        const std::size_t size = stream.size();
        stream.resize(size + gif::detail::lzw_input_padding, 0);
        std::vector<std::uint8_t> out(out_size);
        const auto kept = gif::detail::decode_lzw(stream.data(), size, code_size, out.data(),
                                                  out_size, table.data());
        // The window may start at the very end or be empty. The + 1 in both draws allows this and
        // keeps the second modulus above zero when begin equals out_size.
        const std::uint64_t begin = rng() % (out_size + 1);
        const std::uint64_t end = begin + rng() % (out_size - begin + 1);
        Window window(begin, end);
        const auto dropped = gif::detail::decode_lzw_to(stream.data(), size, code_size, out_size,
                                                        table.data(), window);
        EXPECT_EQ(dropped.written, kept.written);
        EXPECT_EQ(dropped.end, kept.end);
        // Past kept.written nothing was decoded, so there is nothing to compare there.
        for (std::uint64_t at = begin; at < std::min(end, kept.written); ++at) {
            // Presence is checked first because operator[] on the next line would insert a 0 for a
            // missing position, which could pass as a real index.
            ASSERT_EQ(window.kept.count(at - begin), 1u) << at;
            ASSERT_EQ(window.kept[at - begin], out[at]) << at;
        }
    }
}

} // namespace
