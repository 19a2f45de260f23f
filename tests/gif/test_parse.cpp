// Parsing: signatures, screen and canvas, extensions, loop rules, limits and damaged files.
#include "alloc_probe.h"
#include "engine_util.h"
#include "gif_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

using enginetest::decode_all;
using gif::Status;

// Several tests rely on these numbers. The first frame fills the 6 × 5 canvas. The second has 2
// rows of 3 pixels, 6 in all, a delay of 0 and a transparent index, 3, that none of its pixels
// use.
testgif::Gif two_frames() {
    testgif::Gif g;
    g.width = 6;
    g.height = 5;
    g.global_palette = testgif::palette(4);
    g.frames.push_back(testgif::solid(6, 5, 1, 7));
    testgif::Frame second = testgif::solid(3, 2, 2, 0);
    second.left = 2;
    second.top = 1;
    second.disposal = 2;
    second.transparent = 3;
    g.frames.push_back(second);
    return g;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

struct SignatureCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    Status expected;
};

TEST(GifParse, SignatureAndHeaderErrors) {
    std::vector<std::uint8_t> header_only = testgif::encode(two_frames());
    // 13 bytes of header and screen plus 12 for the four palette colours: the cut falls just
    // before the first frame.
    header_only.resize(13 + 12);
    std::vector<std::uint8_t> no_images = header_only;
    // 0x3b is the GIF trailer, so this file is properly closed but has no picture in it.
    no_images.push_back(0x3b);
    const SignatureCase cases[] = {
        {"empty", {}, Status::empty_file},
        {"short", bytes_of("GIF8"), Status::not_a_gif},
        {"png", bytes_of("\x89PNG\r\n\x1a\n......"), Status::not_a_gif},
        {"wrong version", bytes_of("GIF88a\x01\x00\x01\x00\x00\x00\x00;"), Status::not_a_gif},
        {"signature only", bytes_of("GIF89a"), Status::no_frames},
        {"header and palette only", header_only, Status::no_frames},
        {"trailer without images", no_images, Status::no_frames},
        {"unknown block first", bytes_of("GIF87a\x01\x00\x01\x00\x00\x00\x00\x99"),
         Status::no_frames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = decode_all(c.bytes);
        // Opening must already find the failure, including a missing picture, so it has to look
        // ahead to the first image and not only at the header.
        EXPECT_EQ(result.open_status, c.expected);
        EXPECT_EQ(result.status, c.expected);
        EXPECT_TRUE(gif::is_error(result.status));
        EXPECT_TRUE(result.frames.empty());
        EXPECT_FALSE(result.message.empty());
    }
}

TEST(GifParse, BothVersionsAndFrameFields) {
    for (const char* version : {"87a", "89a"}) {
        auto g = two_frames();
        // A file marked 87a is read like any other: the delay, disposal and transparency checked
        // below come from control extensions, which only the later version defines.
        g.version = version;
        const auto result = decode_all(testgif::encode(g));
        ASSERT_EQ(result.status, Status::ok) << result.message;
        EXPECT_EQ(result.screen.screen_width, 6);
        EXPECT_EQ(result.screen.canvas_width, 6u);
        EXPECT_EQ(result.screen.canvas_height, 5u);
        EXPECT_TRUE(result.screen.has_global_palette);
        ASSERT_EQ(result.frames.size(), 2u);
        const gif::FrameInfo& first = result.frames[0].info;
        EXPECT_EQ(first.delay_cs, 7);
        // Delays are stored in hundredths of a second, so 7 becomes 70 ms.
        EXPECT_EQ(first.delay_ms, 70u);
        // -1 stands for no transparent index, since 0 is a valid one.
        EXPECT_EQ(first.transparent_index, -1);
        const gif::FrameInfo& second = result.frames[1].info;
        EXPECT_EQ(second.index, 1u);
        EXPECT_EQ(second.left, 2);
        EXPECT_EQ(second.top, 1);
        EXPECT_EQ(second.width, 3);
        EXPECT_EQ(second.height, 2);
        EXPECT_EQ(second.delay_ms, 100u); // 0 plays as 100 ms
        EXPECT_EQ(second.disposal, gif::Disposal::background);
        EXPECT_EQ(second.transparent_index, 3);
        EXPECT_EQ(enginetest::indices_of(result.frames[1]), std::vector<std::uint8_t>(6, 2));
        EXPECT_EQ(result.frames[1].pixels_decoded, 6u);
        EXPECT_EQ(result.frames[1].rows_decoded, 2u);
    }
}

TEST(GifParse, DisposalValuesAsStoredAndAsPlayed) {
    // The field has three bits, hence eight values. Stored 3 and 4 both play as previous, and 5 to
    // 7 play like 0. The raw value is kept beside the played one, so the two can differ.
    const gif::Disposal expected[8] = {gif::Disposal::unspecified, gif::Disposal::keep,
                                       gif::Disposal::background,  gif::Disposal::previous,
                                       gif::Disposal::previous,    gif::Disposal::unspecified,
                                       gif::Disposal::unspecified, gif::Disposal::unspecified};
    testgif::Gif g;
    g.global_palette = testgif::palette(2);
    for (int d = 0; d < 8; ++d) {
        g.frames.push_back(testgif::solid(1, 1, 0));
        g.frames.back().disposal = d;
    }
    const auto result = decode_all(testgif::encode(g));
    ASSERT_EQ(result.frames.size(), 8u);
    for (int d = 0; d < 8; ++d) {
        EXPECT_EQ(result.frames[d].info.disposal_raw, d);
        EXPECT_EQ(result.frames[d].info.disposal, expected[d]) << d;
    }
}

TEST(GifParse, CanvasGrowsToHoldTheFirstFrameOnly) {
    struct Case {
        int screen_w, screen_h, left, top, w, h;
        std::uint32_t canvas_w, canvas_h;
    };
    // The canvas reaches from the origin to the first frame's far corner. For a 4 × 3 frame at (1,
    // 2) that is 1 + 4 = 5 by 2 + 3 = 5. A screen that is already larger stays as it is.
    const Case cases[] = {
        {0, 0, 0, 0, 4, 3, 4, 3},   // zero-size screen
        {0, 0, 1, 2, 4, 3, 5, 5},   // zero-size screen, offset frame
        {2, 2, 0, 0, 4, 3, 4, 3},   // smaller screen
        {10, 8, 1, 1, 4, 3, 10, 8}, // frame inside the screen
    };
    for (const Case& c : cases) {
        testgif::Gif g;
        g.width = c.screen_w;
        g.height = c.screen_h;
        g.global_palette = testgif::palette(2);
        testgif::Frame f = testgif::solid(c.w, c.h, 1);
        f.left = c.left;
        f.top = c.top;
        g.frames.push_back(f);
        testgif::Frame later = testgif::solid(50, 50, 1); // later frames never grow it
        g.frames.push_back(later);
        const auto result = decode_all(testgif::encode(g));
        // Checked after the whole file has been read, so the 50 × 50 frame has passed by then
        // without changing the canvas.
        EXPECT_EQ(result.screen.canvas_width, c.canvas_w);
        EXPECT_EQ(result.screen.canvas_height, c.canvas_h);
        EXPECT_EQ(result.frames.size(), 2u);
    }
}

TEST(GifParse, HugeScreenFailsAtOnceWithoutALargeAllocation) {
    testgif::Gif g;
    // 65535 × 65535 is about 4.3 billion pixels, far over the default limit of 134,217,728, yet
    // the file asking for it is tiny.
    g.width = 65535;
    g.height = 65535;
    g.global_palette = testgif::palette(2);
    g.frames.push_back(testgif::solid(1, 1, 0));
    const auto bytes = testgif::encode(g);
    ASSERT_LT(bytes.size(), 8192u);
    // The probe is reset after encoding, so that the test's own buffers do not count.
    enginetest::reset_largest_allocation();
    gif::Decoder decoder(bytes);
    EXPECT_EQ(decoder.open(), Status::limit_exceeded);
    EXPECT_NE(decoder.message().find("65535"), std::string::npos) << decoder.message();
    gif::Frame frame;
    // Asking for a frame after a refused open has to return false, and the check below covers what
    // this call allocates as well.
    EXPECT_FALSE(decoder.next_frame(frame));
    EXPECT_LT(enginetest::largest_allocation(), std::size_t{1} << 20);

    gif::Compositor compositor;
    // The compositor can be used without a decoder, so it has to refuse the size by itself. The
    // probe is not reset in between, so the last check covers both.
    EXPECT_EQ(compositor.reset(65535, 65535), Status::limit_exceeded);
    EXPECT_LT(enginetest::largest_allocation(), std::size_t{1} << 20);
}

TEST(GifParse, LimitsTheCallerSets) {
    testgif::Gif g;
    g.width = 20;
    g.height = 20;
    g.global_palette = testgif::palette(2);
    for (int i = 0; i < 5; ++i) {
        g.frames.push_back(testgif::solid(20, 20, 1));
    }
    const auto bytes = testgif::encode(g);

    gif::Limits few_frames;
    // Stopping at the frame limit keeps the frames already read and reports truncated. It is not
    // treated as a failure to open.
    few_frames.max_frames = 3;
    auto result = decode_all(bytes, few_frames);
    EXPECT_EQ(result.frames.size(), 3u);
    EXPECT_EQ(result.status, Status::truncated);
    few_frames.max_frames = 5; // exactly as many as the file holds
    result = decode_all(bytes, few_frames);
    EXPECT_EQ(result.frames.size(), 5u);
    EXPECT_EQ(result.status, Status::ok);

    gif::Limits small_canvas;
    // The canvas has 20 × 20 = 400 pixels, so 399 is the highest limit that has to refuse it.
    small_canvas.max_canvas_pixels = 399;
    result = decode_all(bytes, small_canvas);
    EXPECT_EQ(result.open_status, Status::limit_exceeded);

    // Canvas, saved canvas and one frame's indices: 9 bytes a pixel, checked at open.
    gif::Limits small_memory;
    // Two canvases at 4 bytes a pixel and the indices at 1 make 9, or 3600 bytes here. 3599 is
    // refused and 3600 accepted: the limit itself is allowed.
    small_memory.max_total_bytes = 20 * 20 * 9 - 1;
    result = decode_all(bytes, small_memory);
    EXPECT_EQ(result.open_status, Status::limit_exceeded);
    small_memory.max_total_bytes = 20 * 20 * 9;
    result = decode_all(bytes, small_memory);
    EXPECT_EQ(result.status, Status::ok);
    EXPECT_EQ(result.frames.size(), 5u);

    // A later frame far larger than the canvas is clipped to it, not refused.
    g.frames[2] = testgif::solid(2000, 2000, 1);
    gif::Limits million;
    // The 2000 × 2000 frame has four million pixels, four times this limit. It passes because the
    // limit applies to the canvas, which is still 20 × 20.
    million.max_canvas_pixels = 1000000;
    result = decode_all(testgif::encode(g), million);
    EXPECT_EQ(result.frames.size(), 5u);
    EXPECT_EQ(result.status, Status::ok);

    // A later frame beyond the byte budget (interlaced indices need a second buffer): the
    // frames before it stay.
    g.frames[2] = testgif::solid(20, 20, 1);
    g.frames[2].interlaced = true;
    // small_memory still allows 3600 bytes. The interlaced frame needs 400 more for its second
    // buffer, so reading stops there, and the two ordinary frames behind it are not reached
    // either.
    result = decode_all(testgif::encode(g), small_memory);
    EXPECT_EQ(result.frames.size(), 2u);
    EXPECT_EQ(result.status, Status::truncated);
}

// A frame larger than the canvas costs what it shows: its indices cover the part inside the
// canvas, and the rest of its data is decoded and dropped.
TEST(GifParse, FramesLargerThanTheCanvasAllocateOnlyTheVisiblePart) {
    struct Case {
        const char* name;
        int screen_width, screen_height;
        bool data; // the giant frames hold pixels, or no data at all
        bool interlaced;
    };
    const Case cases[] = {
        {"1x1 screen, empty giant frames", 1, 1, false, false},
        {"400x300 screen, empty giant frames", 400, 300, false, false},
        {"400x300 screen, giant frames with data", 400, 300, true, false},
        {"400x300 screen, interlaced giant frames with data", 400, 300, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testgif::Gif g;
        g.width = c.screen_width;
        g.height = c.screen_height;
        g.global_palette = testgif::palette(4);
        // Full-canvas frames alternate with giant ones, so buffers are asked for again and again
        // at both kinds of size. The first frame fits the screen and fixes the canvas.
        for (int i = 0; i < 40; ++i) {
            if (i % 2 == 0) {
                g.frames.push_back(testgif::solid(c.screen_width, c.screen_height, 1));
                continue;
            }
            testgif::Frame giant;
            giant.width = 16384;
            giant.height = 16384;
            giant.interlaced = c.interlaced;
            // This has to match the code size used for the hand-made data below, where clear is 4
            // and end is 5.
            giant.min_code_size = 2;
            if (c.data) {
                // The first two stored rows: index 2, then 1000 pixels of 3 and index 2.
                std::vector<std::uint8_t> stored(2 * 16384, 2);
                std::fill(stored.begin() + 16384, stored.begin() + 16384 + 1000, 3);
                giant.image_data = testgif::lzw_compress(stored, 2);
            } else {
                giant.image_data = testgif::pack_codes({{4, 3}, {5, 3}}); // clear, end
            }
            g.frames.push_back(giant);
        }
        const auto bytes = testgif::encode(g);
        // Reset only after encoding, so that the probe sees the decoder's allocations and not the
        // writer's.
        enginetest::reset_largest_allocation();
        const auto result = decode_all(bytes);
        // For 400 × 300 the bound is 120,000 bytes plus 1 MiB. A buffer for a whole giant frame
        // would take 16384 × 16384, over 268 million bytes, and fail at once.
        EXPECT_LT(enginetest::largest_allocation(),
                  static_cast<std::size_t>(c.screen_width) *
                          static_cast<std::size_t>(c.screen_height) +
                      (std::size_t{1} << 20));
        ASSERT_EQ(result.frames.size(), 40u);
        const gif::Frame& giant = result.frames[1];
        EXPECT_EQ(giant.info.width, c.screen_width);
        EXPECT_EQ(giant.info.height, c.screen_height);
        EXPECT_EQ(giant.info.stored_width, 16384);
        EXPECT_EQ(giant.info.stored_height, 16384);
        EXPECT_TRUE(giant.info.clipped());
        ASSERT_EQ(giant.indices.size(), static_cast<std::size_t>(c.screen_width) *
                                            static_cast<std::size_t>(c.screen_height));
        EXPECT_EQ(result.status, Status::corrupt_lzw); // the giant frames end early
        if (!c.data) {
            EXPECT_EQ(giant.pixels_decoded, 0u);
            continue;
        }
        // Both stored rows count in full, 32,768 pixels, although only 400 columns of each are
        // kept.
        EXPECT_EQ(giant.pixels_decoded, 2u * 16384u);
        EXPECT_EQ(giant.rows_decoded, 2u);
        // Stored row 1 starts with 1000 pixels of 3; interlaced, it is shown at row 8.
        const std::size_t second = c.interlaced ? 8 : 1;
        // The literal 400 is the row length of the clipped buffer. It fits every case that gets
        // here, since the one with a 1 × 1 screen has no data and has already moved on.
        for (std::size_t x = 0; x < 400; ++x) {
            EXPECT_EQ(giant.indices[x], 2) << x;
            EXPECT_EQ(giant.indices[second * 400 + x], 3) << x;
        }
        // The frame shown on the canvas: the rows received, the rest left as it was.
        gif::Compositor compositor;
        ASSERT_EQ(compositor.reset(400, 300), Status::ok);
        // The order matters: the first frame fills the canvas with index 1, which is what must
        // still show wherever the giant frame received nothing.
        compositor.apply(result.frames[0]);
        compositor.apply(giant);
        const auto colour = [&](std::size_t index) {
            // The test palette has no alpha, while canvas pixels carry it in the top byte, 0xff
            // for opaque.
            return 0xff000000u | testgif::palette(4)[index];
        };
        EXPECT_EQ(compositor.pixels()[5], colour(2));
        EXPECT_EQ(compositor.pixels()[second * 400 + 5], colour(3));
        // Rows not received keep the first frame's, interlaced or not: a frame after the first
        // fills in nothing.
        EXPECT_EQ(compositor.pixels()[2 * 400 + 5], colour(1));
        EXPECT_EQ(compositor.pixels()[299 * 400 + 5], colour(1));
    }
}

// The largest canvas the default limits accept, full-frame and interlaced, and the first they
// refuse; the message quotes the limit.
TEST(GifParse, LargestCanvasTheDefaultLimitsAccept) {
    struct Case {
        int width, height;
        bool interlaced;
        bool accepted;
    };
    // The limit is 2^27 = 134,217,728 pixels. 11585 × 11585 is 134,212,225 and fits, but one more
    // column makes 134,223,810. 16384 × 8192 meets the limit exactly. The last two rows show that
    // the product counts, not the length of a side.
    const Case cases[] = {
        {11585, 11585, false, true}, {11585, 11585, true, true},   {16384, 8192, false, true},
        {16384, 8192, true, true},   {11586, 11585, false, false}, {11585, 11586, true, false},
        {16384, 8193, false, false}, {65535, 2049, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.interlaced ? " interlaced" : ""));
        testgif::Gif g;
        g.width = c.width;
        g.height = c.height;
        g.global_palette = testgif::palette(2);
        testgif::Frame f;
        f.width = c.width;
        f.height = c.height;
        f.interlaced = c.interlaced;
        f.min_code_size = 2;
        f.image_data = testgif::pack_codes({{4, 3}, {1, 3}, {5, 3}}); // one pixel, then the end
        g.frames.push_back(f);
        const auto bytes = testgif::encode(g);
        gif::Decoder decoder(bytes);
        if (!c.accepted) {
            EXPECT_EQ(decoder.open(), Status::limit_exceeded);
            // The limit is matched with its thousands separators, so a change to the wording or
            // the number format fails here too.
            EXPECT_NE(decoder.message().find("at most 134,217,728 pixels"), std::string::npos)
                << decoder.message();
            continue;
        }
        ASSERT_EQ(decoder.open(), Status::ok) << decoder.message();
        if (c.width != 11585) {
            continue; // the same budget; one decode of each kind is enough
        }
        gif::Frame frame;
        ASSERT_TRUE(decoder.next_frame(frame)) << decoder.message();
        // The buffer covers the whole frame although a single pixel was decoded, so this is a true
        // allocation at the largest square size.
        EXPECT_EQ(frame.indices.size(), std::size_t{11585} * 11585);
        EXPECT_EQ(frame.pixels_decoded, 1u);
        EXPECT_EQ(decoder.status(), Status::corrupt_lzw);
    }
    // The compositor takes the same canvas; one pixel more is refused.
    gif::Compositor compositor;
    // One column over the 16384 × 8192 that the decoder accepts.
    EXPECT_EQ(compositor.reset(16385, 8192), Status::limit_exceeded);
    // Both values of the flag give the same limit, the figure quoted in the message above.
    EXPECT_EQ(gif::largest_canvas_pixels(gif::Limits{}, false), std::uint64_t{1} << 27);
    EXPECT_EQ(gif::largest_canvas_pixels(gif::Limits{}, true), std::uint64_t{1} << 27);
}

TEST(GifParse, LoopRuleLastExtensionWins) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> blocks;
        // How often the animation is shown in all: the stored count of repeats plus one, so 3
        // gives 4. A stored 0 means forever and stays 0. The largest count, 65535, gives 65536,
        // which no longer fits in 16 bits.
        std::uint32_t plays;
    };
    const Case cases[] = {
        {"none", {}, 1},
        {"netscape forever", {testgif::loop_block("NETSCAPE2.0", 0)}, 0},
        {"netscape 3", {testgif::loop_block("NETSCAPE2.0", 3)}, 4},
        {"animexts 2", {testgif::loop_block("ANIMEXTS1.0", 2)}, 3},
        {"netscape then animexts",
         {testgif::loop_block("NETSCAPE2.0", 5), testgif::loop_block("ANIMEXTS1.0", 0)},
         0},
        {"animexts then netscape",
         {testgif::loop_block("ANIMEXTS1.0", 0), testgif::loop_block("NETSCAPE2.0", 65535)},
         65536},
        {"other application ignored", {testgif::loop_block("XMPDataXMP0", 7)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testgif::Gif g;
        g.global_palette = testgif::palette(2);
        for (const auto& block : c.blocks) {
            g.before_frames.insert(g.before_frames.end(), block.begin(), block.end());
        }
        g.frames.push_back(testgif::solid(1, 1, 0));
        const auto bytes = testgif::encode(g);
        gif::Decoder decoder(bytes);
        ASSERT_EQ(decoder.open(), Status::ok);
        EXPECT_EQ(decoder.loop_rule().plays, c.plays); // known before the first frame
        // Reading the whole file must not change the answer, because nothing after the first frame
        // sets a new count.
        EXPECT_EQ(decode_all(bytes).loop.plays, c.plays);
    }

    // One after the first frame counts once decoding has passed it.
    testgif::Gif g;
    g.global_palette = testgif::palette(2);
    // Two repeats make three plays, the value expected before the later block has been read.
    g.loop_count = 2;
    g.frames.push_back(testgif::solid(1, 1, 0));
    g.frames.push_back(testgif::solid(1, 1, 0));
    g.frames.back().before = testgif::loop_block("NETSCAPE2.0", 0);
    const auto bytes = testgif::encode(g);
    gif::Decoder decoder(bytes);
    ASSERT_EQ(decoder.open(), Status::ok);
    EXPECT_EQ(decoder.loop_rule().plays, 3u);
    gif::Frame frame;
    // The loop has no body: the frames do not matter here, only that decoding moves past the block
    // placed before the second one.
    while (decoder.next_frame(frame)) {
    }
    EXPECT_TRUE(decoder.loop_rule().plays_forever());
}

TEST(GifParse, CommentsAndUnknownExtensionsAreSkipped) {
    testgif::Gif g = two_frames();
    // A sub-block holds at most 255 bytes, so this comment takes at least 1177 of them, and the
    // reader has to follow the whole chain to find the first frame.
    g.before_frames = testgif::comment_block(std::string(300000, 'c'));
    // The extension has a block of 12 bytes, a second of 3 and the closing zero. Skipping only the
    // first would leave the reader in the middle of the 9s.
    const std::vector<std::uint8_t> unknown{0x21, 0x01, 12, 0, 0, 0, 0, 0, 0, 0,
                                            0,    0,    0,  0, 0, 3, 9, 9, 9, 0};
    g.frames[1].before = unknown;
    const std::vector<std::uint8_t> short_control{0x21, 0xf9, 2, 9, 9, 0}; // too short: ignored
    g.frames[1].before.insert(g.frames[1].before.end(), short_control.begin(), short_control.end());
    const auto result = decode_all(testgif::encode(g));
    EXPECT_EQ(result.status, Status::ok) << result.message;
    ASSERT_EQ(result.frames.size(), 2u);
    // Still the value set by two_frames: the 9s in the short control block changed nothing.
    EXPECT_EQ(result.frames[1].info.transparent_index, 3);
}

TEST(GifParse, PalettesLocalGlobalAndNone) {
    testgif::Gif g;
    g.width = 1;
    g.height = 1;
    g.global_palette = {0x112233, 0x445566};
    g.frames.push_back(testgif::solid(1, 1, 1));
    g.frames.push_back(testgif::solid(1, 1, 1));
    g.frames.back().local_palette = {0xaabbcc, 0xddeeff, 0x010203};
    auto result = decode_all(testgif::encode(g));
    ASSERT_EQ(result.frames.size(), 2u);
    EXPECT_FALSE(result.frames[0].info.has_local_palette);
    // Entries come out as opaque pixels, ready for the canvas, and not as the bare RGB of the
    // file.
    EXPECT_EQ(result.frames[0].palette, (std::vector<gif::Pixel>{enginetest::opaque(0x112233),
                                                                 enginetest::opaque(0x445566)}));
    EXPECT_TRUE(result.frames[1].info.has_local_palette);
    ASSERT_EQ(result.frames[1].palette.size(), 4u); // stored as a power of two
    EXPECT_EQ(result.frames[1].palette[2], enginetest::opaque(0x010203));

    // With no palette at all the frame is still delivered, only with an empty list of colours.
    // Callers must therefore not index the palette unchecked.
    g.global_palette.clear();
    g.frames.pop_back();
    result = decode_all(testgif::encode(g));
    EXPECT_FALSE(result.screen.has_global_palette);
    ASSERT_EQ(result.frames.size(), 1u);
    EXPECT_TRUE(result.frames[0].palette.empty());
}

TEST(GifParse, TruncatedAtEveryLengthKeepsWhatDecoded) {
    testgif::Gif g = two_frames();
    g.frames[1].interlaced = true;
    const auto full = testgif::encode(g);
    // A longer piece of the file may never yield fewer pixels than a shorter one. This holds the
    // total for the previous length.
    std::uint64_t previous_pixels = 0;
    // Stops one byte short of the whole file, so every piece is incomplete and none may report ok.
    for (std::size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        const std::vector<std::uint8_t> cut(full.begin(),
                                            full.begin() + static_cast<std::ptrdiff_t>(length));
        const auto result = decode_all(cut);
        std::uint64_t pixels = 0;
        for (const auto& frame : result.frames) {
            pixels += frame.pixels_decoded;
        }
        EXPECT_GE(pixels, previous_pixels);
        previous_pixels = pixels;
        // Without a single frame there is nothing to show, and that is an error. From the first
        // frame on, the same cut is only damage.
        if (result.frames.empty()) {
            EXPECT_TRUE(gif::is_error(result.status));
        } else {
            EXPECT_EQ(result.status, Status::truncated) << result.message;
        }
    }
    // Only the trailer missing: both frames whole.
    const std::vector<std::uint8_t> no_trailer(full.begin(), full.end() - 1);
    const auto result = decode_all(no_trailer);
    ASSERT_EQ(result.frames.size(), 2u);
    EXPECT_EQ(result.frames[1].pixels_decoded, 6u);
    EXPECT_EQ(result.status, Status::truncated);
    EXPECT_NE(result.message.find("frame"), std::string::npos) << result.message;
}

// Once a frame's descriptor is whole the frame is there, as in browsers, however little of the
// rest the file holds: cut in its palette or before its data it has no pixels, and the first such
// frame still opens the file on an empty canvas of its size. Cut inside the first descriptor,
// the canvas size is not known: nothing can be shown.
TEST(GifParse, FileCutInAFramesHeaderOrPalette) {
    testgif::Gif g;
    g.width = 3;
    g.height = 2;
    g.global_palette = testgif::palette(4);
    g.frames.push_back(testgif::solid(4, 2, 1)); // grows the canvas to 4 × 2
    g.frames.back().local_palette = testgif::palette(8);
    // Leaves out the control extension, so the first descriptor comes right after the global
    // palette and its offset can be written down as a sum.
    g.frames.back().write_control = false;
    g.frames.push_back(testgif::solid(2, 2, 2));
    g.frames.back().local_palette = testgif::palette(8);
    g.frames.back().disposal = 1;
    const auto full = testgif::encode(g);
    const std::size_t first = 13 + 12; // the first frame's descriptor
    // An image descriptor is 10 bytes with its introducer, and the 8 colours behind it take 24.
    // The first palette is therefore at 35 and the code size at 59.
    const std::size_t first_palette = first + 10;
    const std::size_t first_code_size = first_palette + 24;
    // The second frame: its control extension, then its descriptor.
    const std::size_t second = full.size() - 1 - testgif::encode_frame(g, g.frames[1]).size() + 8;
    // 0x2c introduces an image. The two checks prove that the computed offsets hit the
    // descriptors. The second is counted from the end: back over the trailer and the frame, then
    // forward over its 8-byte control extension.
    ASSERT_EQ(full[first], 0x2c);
    ASSERT_EQ(full[second], 0x2c);
    struct Case {
        const char* name;
        std::size_t length;
        Status status;
        std::size_t frames;
    };
    // Each length is counted from those offsets. first + 9 stops one byte short of a whole
    // descriptor, while first_palette is the shortest piece that has one, and that single byte
    // decides whether there is a frame.
    const Case cases[] = {
        {"inside the first descriptor", first + 9, Status::no_frames, 0},
        {"right after the first descriptor", first_palette, Status::truncated, 1},
        {"in the first palette", first_palette + 10, Status::truncated, 1},
        {"before the first code size", first_code_size, Status::truncated, 1},
        {"in the second palette", second + 10 + 5, Status::truncated, 2},
        {"before the second code size", second + 10 + 24, Status::truncated, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> cut(full.begin(),
                                            full.begin() + static_cast<std::ptrdiff_t>(c.length));
        // As the viewer opens a file: the first frame found tells whether it can be shown.
        gif::Decoder decoder(cut);
        const Status opened = decoder.open();
        gif::EncodedFrame encoded;
        const bool found = !gif::is_error(opened) && decoder.next_encoded_frame(encoded);
        EXPECT_EQ(found, c.frames > 0);
        // After looking for the first frame, the status is an error exactly when none was found,
        // so a caller can decide from it without decoding any pixels.
        EXPECT_EQ(gif::is_error(decoder.status()), c.frames == 0) << decoder.message();

        const auto result = decode_all(cut);
        EXPECT_EQ(result.status, c.status) << result.message;
        ASSERT_EQ(result.frames.size(), c.frames);
        if (c.frames == 0) {
            EXPECT_EQ(result.message, "The file ends before its first picture");
            continue;
        }
        EXPECT_EQ(result.screen.canvas_width, 4u);
        // The message counts frames from 1, so the damaged frame, being the last one found, has
        // the same number as there are frames.
        EXPECT_EQ(result.message, "The file is cut short in frame " + std::to_string(c.frames));
        EXPECT_EQ(result.frames.back().pixels_decoded, 0u);
        const auto canvases = enginetest::compose_all(cut);
        ASSERT_EQ(canvases.size(), c.frames);
        // The canvas has 4 × 2 = 8 pixels. With only the first frame, which has no pixels, it
        // stays at zero, fully transparent. With two, it shows index 1 of the first frame's own
        // palette, as the empty second frame adds nothing.
        const std::vector<gif::Pixel> after_first =
            c.frames == 1 ? std::vector<gif::Pixel>(8, 0)
                          : std::vector<gif::Pixel>(8, enginetest::opaque(testgif::palette(8)[1]));
        EXPECT_EQ(canvases.back(), after_first);
    }
}

TEST(GifParse, TruncatedInsideLargeFrameKeepsItsFirstRows) {
    testgif::Gif g;
    g.width = 100;
    g.height = 100;
    g.global_palette = testgif::palette(4);
    g.frames.push_back(testgif::solid(100, 100, 2));
    auto bytes = testgif::encode(g);
    // The few dozen bytes before the pixels hardly matter against 10,000 of them, so the cut falls
    // near the middle row. The bounds below are wide enough not to depend on how the data is
    // packed.
    bytes.resize(bytes.size() / 2);
    const auto result = decode_all(bytes);
    ASSERT_EQ(result.frames.size(), 1u);
    EXPECT_EQ(result.status, Status::truncated);
    EXPECT_GT(result.frames[0].rows_decoded, 10u);
    EXPECT_LT(result.frames[0].rows_decoded, 90u);
}

TEST(GifParse, UnknownBlockAfterAFrameStopsWithDamage) {
    testgif::Gif g = two_frames();
    // A GIF block starts with 0x21, 0x2c or 0x3b. After any other byte the reader cannot tell
    // where the next block begins, so it stops there and keeps the frame it has.
    g.frames[1].before = {0x99, 0x00};
    const auto result = decode_all(testgif::encode(g));
    EXPECT_EQ(result.frames.size(), 1u);
    EXPECT_EQ(result.status, Status::truncated);
    EXPECT_FALSE(gif::is_error(result.status));
}

TEST(GifParse, RewindPlaysTheSameFramesAgain) {
    const auto bytes = testgif::encode(two_frames());
    gif::Decoder decoder(bytes);
    ASSERT_EQ(decoder.open(), Status::ok);
    gif::Frame a, b;
    ASSERT_TRUE(decoder.next_frame(a));
    ASSERT_TRUE(decoder.next_frame(a));
    // The call past the end must leave the indices in `a` alone: they are the second frame's and
    // are compared with those read after the rewind.
    EXPECT_FALSE(decoder.next_frame(a));
    EXPECT_EQ(decoder.frames_read(), 2u);
    // Goes back to the first frame without a new open(), and the count of frames read starts again
    // from zero.
    decoder.rewind();
    EXPECT_EQ(decoder.frames_read(), 0u);
    ASSERT_TRUE(decoder.next_frame(b));
    ASSERT_TRUE(decoder.next_frame(b));
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_EQ(b.info.index, 1u);
    EXPECT_EQ(decoder.status(), Status::ok);
}

TEST(GifParse, ManyTinyFramesReuseOneFrame) {
    testgif::Gif g;
    g.global_palette = testgif::palette(2);
    for (int i = 0; i < 20000; ++i) {
        g.frames.push_back(testgif::solid(1, 1, static_cast<std::uint8_t>(i & 1)));
    }
    const auto bytes = testgif::encode(g);
    gif::Decoder decoder(bytes);
    ASSERT_EQ(decoder.open(), Status::ok);
    gif::Frame frame;
    std::uint32_t count = 0;
    // Reset after open(), so that only what next_frame allocates is measured. The probe keeps the
    // largest single request, not the sum: anything gathering even one byte for each of the 20,000
    // frames would pass 4096.
    enginetest::reset_largest_allocation();
    while (decoder.next_frame(frame)) {
        ++count;
    }
    EXPECT_EQ(count, 20000u);
    EXPECT_EQ(decoder.status(), Status::ok);
    EXPECT_LT(enginetest::largest_allocation(), std::size_t{4096});
}

// A decoding thread that takes a large frame's pages one fault at a time spends more on the
// faults than on decoding; the block comes with them in place, and a frame decodes into it whole.
TEST(GifParse, LargeFramesDecodeIntoBlocksWhosePagesAreInPlace) {
    testgif::Gif g;
    g.width = 1200;
    g.height = 1000;
    g.global_palette = testgif::palette(4);
    g.frames.push_back(testgif::solid(1200, 1000, 3));
    const auto result = decode_all(testgif::encode(g));
    ASSERT_EQ(result.frames.size(), 1u);
    EXPECT_EQ(result.status, Status::ok);
    // All 1.2 million indices are compared, so a stretch of the block left unwritten would show.
    EXPECT_EQ(enginetest::indices_of(result.frames[0]), std::vector<std::uint8_t>(1200 * 1000, 3));
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
    const std::size_t bytes = std::size_t{8} << 20;
    gif::detail::IndexAllocator<std::uint8_t> allocator;
    // Nothing may write to the block before it is examined. The first write would bring the page
    // in and hide what the allocator did.
    std::uint8_t* block = allocator.allocate(bytes);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // mincore needs an address on a page boundary, so the start is rounded up. With pages of 4096,
    // a block at 4112 gives 8207 / 4096 = 2 and starts at 8192.
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(block) + page - 1) / page * page;
    // Rounded down, so that a page only partly inside the block is left out. In the same example
    // an 8 MiB block has 2047 whole pages.
    const std::size_t pages = (reinterpret_cast<std::uintptr_t>(block) + bytes - first) / page;
    std::vector<unsigned char> resident(pages);
    // Fills in one byte for each page, whose lowest bit tells whether the page is in memory. The
    // other bits are masked out in the count below.
    ASSERT_EQ(mincore(reinterpret_cast<void*>(first), pages * page, resident.data()), 0);
    EXPECT_EQ(
        std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }),
        std::ptrdiff_t(pages));
    allocator.deallocate(block, bytes);
#endif
}

} // namespace
