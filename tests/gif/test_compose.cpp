// Compositing: disposal methods, transparency, palettes, clipping and partly decoded frames.
#include "engine_util.h"
#include "gif_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using enginetest::compose_all;
using enginetest::opaque;
using gif::Pixel;

const std::vector<std::uint32_t> colours{0x000000, 0xff0000, 0x00ff00, 0x0000ff};
const Pixel red = opaque(0xff0000), green = opaque(0x00ff00), blue = opaque(0x0000ff);

testgif::Frame at(int left, int top, testgif::Frame frame) {
    frame.left = left;
    frame.top = top;
    return frame;
}

// 3 × 3 red, then a green pixel at (1,1) disposed as given, then a blue pixel at (0,0). 4 restores
// as 3 does, as browsers read it; 5 to 7 keep.
TEST(GifCompose, DisposalMethods) {
    struct Case {
        int disposal;
        Pixel centre_after;
    };
    const Case cases[] = {{0, green}, {1, green}, {2, 0},     {3, red},
                          {4, red},   {5, green}, {6, green}, {7, green}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposal);
        testgif::Gif g;
        g.width = 3;
        g.height = 3;
        g.global_palette = colours;
        g.frames.push_back(testgif::solid(3, 3, 1));
        g.frames.push_back(at(1, 1, testgif::solid(1, 1, 2)));
        g.frames.back().disposal = c.disposal;
        g.frames.push_back(testgif::solid(1, 1, 3));
        const auto canvases = compose_all(testgif::encode(g));
        ASSERT_EQ(canvases.size(), 3u);
        EXPECT_EQ(canvases[1][4], green);
        EXPECT_EQ(canvases[2][4], c.centre_after);
        EXPECT_EQ(canvases[2][0], blue);
        EXPECT_EQ(canvases[2][8], red); // outside the disposed rectangle
    }
}

TEST(GifCompose, DisposalOfTheFirstFrameLeavesTransparency) {
    for (int disposal : {2, 3}) {
        SCOPED_TRACE(disposal);
        testgif::Gif g;
        g.width = 2;
        g.height = 1;
        g.global_palette = colours;
        g.frames.push_back(testgif::solid(2, 1, 1));
        g.frames.back().disposal = disposal;
        g.frames.push_back(testgif::solid(1, 1, 2));
        const auto canvases = compose_all(testgif::encode(g));
        ASSERT_EQ(canvases.size(), 2u);
        EXPECT_EQ(canvases[0], (std::vector<Pixel>{red, red}));
        EXPECT_EQ(canvases[1], (std::vector<Pixel>{green, 0}));
    }
}

TEST(GifCompose, RestoreToPreviousChains) {
    // Two restore-to-previous frames in a row each give back the canvas before them.
    testgif::Gif g;
    g.width = 2;
    g.height = 1;
    g.global_palette = colours;
    g.frames.push_back(testgif::solid(2, 1, 1));
    g.frames.push_back(testgif::solid(1, 1, 2));
    g.frames.back().disposal = 3;
    g.frames.push_back(at(1, 0, testgif::solid(1, 1, 3)));
    g.frames.back().disposal = 3;
    g.frames.push_back(testgif::solid(1, 1, 0));
    g.frames.back().transparent = 0;
    const auto canvases = compose_all(testgif::encode(g));
    ASSERT_EQ(canvases.size(), 4u);
    EXPECT_EQ(canvases[1], (std::vector<Pixel>{green, red}));
    EXPECT_EQ(canvases[2], (std::vector<Pixel>{red, blue}));
    EXPECT_EQ(canvases[3], (std::vector<Pixel>{red, red}));
}

TEST(GifCompose, TransparencyAndIndicesBeyondThePalette) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> palette;
        int transparent;
        std::vector<std::uint8_t> indices;
        std::vector<Pixel> expected; // over a red canvas
    };
    const Case cases[] = {
        {"transparent index", colours, 2, {2, 3, 2, 0}, {red, blue, red, opaque(0)}},
        {"transparent index beyond the palette, unused",
         colours,
         200,
         {1, 2, 3, 0},
         {red, green, blue, opaque(0)}},
        // A short palette is padded with opaque black, as browsers pad it.
        {"index beyond a two-colour palette is opaque black",
         {0x00ff00, 0x0000ff},
         -1,
         {0, 2, 1, 7},
         {green, opaque(0), blue, opaque(0)}},
        {"transparent index beyond the palette still counts",
         {0x00ff00, 0x0000ff},
         5,
         {0, 5, 1, 7},
         {green, red, blue, opaque(0)}},
        {"no palette is opaque black",
         {},
         -1,
         {0, 1, 200, 3},
         {opaque(0), opaque(0), opaque(0), opaque(0)}},
        {"no palette keeps transparency", {}, 1, {0, 1, 1, 0}, {opaque(0), red, red, opaque(0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testgif::Gif g;
        g.width = 4;
        g.height = 1;
        g.global_palette = colours;
        g.frames.push_back(testgif::solid(4, 1, 1));
        testgif::Frame f = testgif::solid(4, 1, 0);
        f.indices = c.indices;
        f.transparent = c.transparent;
        f.min_code_size = 8; // lets indices beyond the palette through
        if (c.palette.empty()) {
            g.global_palette.clear();
            g.frames[0].local_palette = colours;
        } else {
            f.local_palette = c.palette;
        }
        g.frames.push_back(f);
        const auto canvases = compose_all(testgif::encode(g));
        ASSERT_EQ(canvases.size(), 2u);
        EXPECT_EQ(canvases[0], std::vector<Pixel>(4, red));
        EXPECT_EQ(canvases[1], c.expected);
    }
}

// Rows of a keyed frame longer than the eight indices drawn at a time, with the transparent index
// (0 and 3 in turn) in runs that start, end and cross anywhere: what shows through is the red
// below, the rest each index's colour.
TEST(GifCompose, KeyedRowsShowThroughExactlyWhereTheTransparentIndexIs) {
    constexpr int width = 25, left = 2;
    const Pixel palette[] = {opaque(0), red, green, blue};
    for (const std::uint8_t key : {std::uint8_t{0}, std::uint8_t{3}}) {
        SCOPED_TRACE(int(key));
        std::vector<std::vector<bool>> rows; // where the key goes in each row
        const auto row = [&](auto keyed) {
            std::vector<bool> r(width);
            for (int x = 0; x < width; ++x) {
                r[std::size_t(x)] = keyed(x);
            }
            rows.push_back(r);
        };
        row([](int) { return true; });
        row([](int) { return false; });
        row([](int x) { return x < 8; });
        row([](int x) { return x >= 5 && x < 13; });
        row([](int x) { return x >= 8 && x < 16; });
        row([](int x) { return x % 7 == 0; });
        row([](int x) { return x % 2 == 1; });
        row([](int x) { return x >= 16; });
        row([](int x) { return x == 7 || x == 8 || x == 24; });
        const int height = int(rows.size());
        testgif::Gif g;
        g.width = width + left + 1;
        g.height = height;
        g.global_palette = colours;
        g.frames.push_back(testgif::solid(g.width, height, 1));
        testgif::Frame f = testgif::solid(width, height, 0);
        f.left = left;
        f.transparent = key;
        std::vector<Pixel> expected(std::size_t(g.width) * height, red);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Opaque indices cycle through the three that are not the key.
                const std::uint8_t shown = std::uint8_t((key + 1 + (x + y) % 3) % 4);
                const std::uint8_t index = rows[std::size_t(y)][std::size_t(x)] ? key : shown;
                f.indices[std::size_t(y) * width + std::size_t(x)] = index;
                if (index != key) {
                    expected[std::size_t(y) * g.width + std::size_t(left + x)] = palette[index];
                }
            }
        }
        g.frames.push_back(f);
        const auto canvases = compose_all(testgif::encode(g));
        ASSERT_EQ(canvases.size(), 2u);
        EXPECT_EQ(canvases[1], expected);
    }
}

TEST(GifCompose, FramesAreClippedToTheCanvas) {
    testgif::Gif g;
    g.width = 3;
    g.height = 2;
    g.global_palette = colours;
    g.frames.push_back(testgif::solid(3, 2, 1));
    g.frames.push_back(at(2, 1, testgif::solid(4, 4, 2))); // partly outside
    g.frames.push_back(at(9, 9, testgif::solid(2, 2, 3))); // wholly outside
    g.frames.back().disposal = 2;
    g.frames.push_back(at(0, 0, testgif::solid(1, 1, 3)));
    const auto canvases = compose_all(testgif::encode(g));
    ASSERT_EQ(canvases.size(), 4u);
    EXPECT_EQ(canvases[1], (std::vector<Pixel>{red, red, red, red, red, green}));
    EXPECT_EQ(canvases[2], canvases[1]);
    EXPECT_EQ(canvases[3], (std::vector<Pixel>{blue, red, red, red, red, green}));
}

TEST(GifCompose, FirstFrameOutsideASmallScreenGrowsTheCanvas) {
    testgif::Gif g;
    g.width = 0;
    g.height = 0;
    g.global_palette = colours;
    g.frames.push_back(at(1, 1, testgif::solid(2, 1, 1)));
    const auto canvases = compose_all(testgif::encode(g));
    ASSERT_EQ(canvases.size(), 1u);
    EXPECT_EQ(canvases[0], (std::vector<Pixel>{0, 0, 0, 0, red, red}));
}

TEST(GifCompose, OnlyTheRowsThatDecodedAreDrawn) {
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        testgif::Gif g;
        g.width = 2;
        g.height = 9;
        g.global_palette = colours;
        g.frames.push_back(testgif::solid(2, 9, 1));
        testgif::Frame f = testgif::solid(2, 9, 2);
        f.interlaced = interlaced;
        // Clear, then five green pixels: two and a half rows in stored order, then the end.
        f.image_data =
            testgif::pack_codes({{4, 3}, {2, 3}, {2, 3}, {2, 3}, {2, 4}, {2, 4}, {5, 4}});
        g.frames.push_back(f);
        const auto canvases = compose_all(testgif::encode(g));
        ASSERT_EQ(canvases.size(), 2u);
        // Stored rows 0, 1 and half of 2: rows 0, 1, 2 or, interlaced, rows 0, 8, 4.
        // Interlaced, a frame after the first fills in nothing: the rest stays as it was.
        const int rows[3] = {0, interlaced ? 8 : 1, interlaced ? 4 : 2};
        std::vector<Pixel> expected(18, red);
        expected[rows[0] * 2] = expected[rows[0] * 2 + 1] = green;
        expected[rows[1] * 2] = expected[rows[1] * 2 + 1] = green;
        expected[rows[2] * 2] = green;
        EXPECT_EQ(canvases[1], expected);
    }
}

// A cut interlaced frame, as browsers show one still arriving: the file's first frame, when it
// has no transparent index, shows each whole row of the first three passes over the rows below
// it that later passes would have filled (a first-pass row over the next 7, a second-pass row
// over the next 3, a third-pass row over the next one); a part row shows only its own pixels.
// Any other frame shows only what it received. The frame is 2 × 10, row y of index y + 1; stored,
// its rows come as 0, 8 | 4 | 2, 6 | 1, 3, 5, 7, 9. Each expected row names, per column, the
// frame row it shows ('-': what was under the frame: transparent, or the earlier frame's 15).
TEST(GifCompose, CutInterlacedFrameRepeatsWholeRowsOnlyOnTheFirstOpaqueFrame) {
    enum class Kind { first, first_with_transparency, later };
    struct Case {
        Kind kind;
        int pixels; // received, in stored order
        const char* rows;
    };
    const Case cases[] = {
        {Kind::first, 0, "-- -- -- -- -- -- -- -- -- --"},
        {Kind::first, 1, "0- -- -- -- -- -- -- -- -- --"},
        {Kind::first, 2, "00 00 00 00 00 00 00 00 -- --"},
        {Kind::first, 3, "00 00 00 00 00 00 00 00 8- --"},
        {Kind::first, 7, "00 00 20 00 44 44 44 44 88 88"},
        {Kind::first, 10, "00 00 22 22 44 44 66 66 88 88"},
        {Kind::first, 12, "00 11 22 22 44 44 66 66 88 88"},
        {Kind::first, 19, "00 11 22 33 44 55 66 77 88 98"},
        {Kind::first, 20, "00 11 22 33 44 55 66 77 88 99"},
        {Kind::first_with_transparency, 7, "00 -- 2- -- 44 -- -- -- 88 --"},
        {Kind::later, 2, "00 -- -- -- -- -- -- -- -- --"},
        {Kind::later, 7, "00 -- 2- -- 44 -- -- -- 88 --"},
        {Kind::later, 19, "00 11 22 33 44 55 66 77 88 9-"},
    };
    const int stored_rows[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    const std::vector<std::uint32_t> palette = testgif::palette(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + ": " + std::to_string(c.pixels));
        testgif::Gif g;
        g.width = 2;
        g.height = 10;
        g.global_palette = palette;
        if (c.kind == Kind::later) {
            g.frames.push_back(testgif::solid(2, 10, 15));
        }
        testgif::Frame f;
        f.width = 2;
        f.height = 10;
        f.interlaced = true;
        f.min_code_size = 4;
        if (c.kind == Kind::first_with_transparency) {
            f.transparent = 14; // not among its pixels
        }
        std::vector<std::uint8_t> stored;
        for (int row : stored_rows) {
            stored.insert(stored.end(), 2, static_cast<std::uint8_t>(row + 1));
        }
        stored.resize(static_cast<std::size_t>(c.pixels));
        f.image_data = testgif::lzw_compress(stored, 4);
        g.frames.push_back(f);
        const auto canvases = compose_all(testgif::encode(g));
        ASSERT_EQ(canvases.size(), g.frames.size());
        const Pixel under = c.kind == Kind::later ? opaque(palette[15]) : 0;
        std::vector<Pixel> expected;
        for (const char* p = c.rows; *p != 0; ++p) {
            if (*p != ' ') {
                expected.push_back(*p == '-' ? under : opaque(palette[*p - '0' + 1]));
            }
        }
        EXPECT_EQ(canvases.back(), expected);
    }
}

TEST(GifCompose, PartsWithTooFewIndicesReadNothingBeyondThem) {
    gif::Compositor compositor;
    ASSERT_EQ(compositor.reset(4, 4), gif::Status::ok);
    gif::FrameInfo info;
    info.width = 4;
    info.height = 4;
    info.interlaced = true;
    const std::vector<Pixel> palette{red, green};
    const std::vector<std::uint8_t> indices(6, 1); // one and a half rows only
    compositor.apply(info, palette, indices);
    const Pixel* p = compositor.pixels();
    EXPECT_EQ(p[0], green);
    EXPECT_EQ(p[3], green);
    EXPECT_EQ(p[4], 0u);
    EXPECT_EQ(p[15], 0u);
}

TEST(GifCompose, ResetChecksLimitsAndClears) {
    gif::Compositor compositor;
    gif::Limits limits;
    limits.max_canvas_pixels = 100;
    EXPECT_EQ(compositor.reset(11, 10, limits), gif::Status::limit_exceeded);
    ASSERT_EQ(compositor.reset(10, 10, limits), gif::Status::ok);
    gif::FrameInfo info;
    info.width = 1;
    info.height = 1;
    const std::vector<Pixel> palette{red};
    compositor.apply(info, palette, std::vector<std::uint8_t>{0});
    EXPECT_EQ(compositor.pixels()[0], red);
    ASSERT_EQ(compositor.reset(0, 0), gif::Status::ok);
    compositor.apply(info, palette, std::vector<std::uint8_t>{0}); // nothing to draw on
    ASSERT_EQ(compositor.reset(10, 10, limits), gif::Status::ok);
    EXPECT_EQ(compositor.pixels()[0], 0u);
}

} // namespace

// Applying a frame a band of rows at a time ends on the canvas a whole apply() gives, whatever
// the band: across every disposal, overlapping and disjoint rectangles (restore-to-previous
// under the same rectangle and under another one), transparency, and frames cut short,
// interlaced or not.
TEST(GifCompose, BandsOfRowsEndWhereAWholeApplyEnds) {
    struct Step {
        int left, top, width, height, disposal, transparent;
        bool interlaced;
        std::uint64_t decoded; // pixels that decoded; ~0: all
    };
    const std::uint64_t all = gif::all_pixels;
    const Step steps[] = {
        {0, 0, 9, 7, 1, -1, false, all}, {2, 1, 5, 4, 3, -1, false, all},
        {2, 1, 5, 4, 3, 2, true, all},   {0, 3, 9, 4, 3, -1, false, all},
        {1, 0, 3, 7, 2, 1, true, 8},     {4, 2, 5, 5, 0, -1, false, 13},
        {0, 0, 9, 7, 3, 3, true, 40},    {6, 5, 3, 2, 2, -1, false, all},
        {0, 0, 0, 0, 3, -1, false, all}, {3, 3, 6, 4, 1, -1, false, all},
    };
    const std::vector<Pixel> palette{red, green, blue, opaque(0xffff00)};
    for (std::uint32_t band : {1u, 2u, 3u, 5u}) {
        SCOPED_TRACE(band);
        gif::Compositor whole, banded;
        ASSERT_EQ(whole.reset(9, 7), gif::Status::ok);
        ASSERT_EQ(banded.reset(9, 7), gif::Status::ok);
        int k = 0;
        for (const Step& s : steps) {
            SCOPED_TRACE(k);
            gif::FrameInfo info;
            info.left = std::uint16_t(s.left);
            info.top = std::uint16_t(s.top);
            info.width = info.stored_width = std::uint16_t(s.width);
            info.height = info.stored_height = std::uint16_t(s.height);
            info.disposal = static_cast<gif::Disposal>(s.disposal);
            info.transparent_index = std::int16_t(s.transparent);
            info.interlaced = s.interlaced;
            std::vector<std::uint8_t> indices(std::size_t(s.width) * std::size_t(s.height));
            for (std::size_t i = 0; i < indices.size(); ++i)
                indices[i] = std::uint8_t((i * 7 + std::size_t(k)) % 4);
            whole.apply(info, palette, indices, s.decoded);
            banded.start(info, palette, indices, s.decoded);
            int calls = 1;
            while (!banded.apply_rows(band))
                ++calls;
            EXPECT_FALSE(banded.applying());
            EXPECT_LE(calls, 7 / int(band) + 2);
            ASSERT_TRUE(std::equal(whole.pixels(), whole.pixels() + 9 * 7, banded.pixels()));
            ++k;
        }
    }
}

// Playing a file again from its start keeps the canvas's memory, yet each frame after it ends
// where it would on a new canvas: rows the first frame does not cover, its transparent pixels,
// the rows it leaves undecoded and the area it saves for restore-to-previous read as cleared.
TEST(GifCompose, RestartKeepsTheCanvasAndEndsWhereResetEnds) {
    const std::vector<Pixel> palette{red, green, blue};
    auto frame = [](int left, int top, int width, int height, int disposal) {
        gif::FrameInfo info;
        info.left = std::uint16_t(left);
        info.top = std::uint16_t(top);
        info.width = info.stored_width = std::uint16_t(width);
        info.height = info.stored_height = std::uint16_t(height);
        info.disposal = static_cast<gif::Disposal>(disposal);
        info.transparent_index = 0;
        return info;
    };
    const gif::FrameInfo first = frame(2, 1, 5, 4, 3), second = frame(0, 0, 9, 7, 1);
    std::vector<std::uint8_t> indices(9 * 7);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = std::uint8_t(i % 3);
    const std::vector<std::uint8_t> solid(9 * 7, 2);
    for (std::uint32_t band : {2u, 7u}) {
        SCOPED_TRACE(band);
        gif::Compositor fresh, restarted;
        ASSERT_EQ(fresh.reset(9, 7), gif::Status::ok);
        ASSERT_EQ(restarted.reset(9, 7), gif::Status::ok);
        restarted.apply(second, palette, solid);
        restarted.start(first, palette, indices);
        restarted.apply_rows(2); // left half drawn
        const Pixel* block = restarted.pixels();
        restarted.restart();
        EXPECT_EQ(restarted.pixels(), block);
        EXPECT_FALSE(restarted.applying());
        // Cut short: the frame's last rows are undecoded.
        for (auto* c : {&fresh, &restarted}) {
            c->start(first, palette, indices, 12);
            while (!c->apply_rows(band)) {
            }
        }
        ASSERT_TRUE(std::equal(fresh.pixels(), fresh.pixels() + 9 * 7, restarted.pixels()));
        // Its restore-to-previous gives back cleared rows.
        for (auto* c : {&fresh, &restarted})
            c->apply(second, palette, indices);
        ASSERT_TRUE(std::equal(fresh.pixels(), fresh.pixels() + 9 * 7, restarted.pixels()));
    }
}

// A snapshot of a canvas is written whole at once (its block comes with its pages in place, as
// a fault per page cost the window's thread more than the copy): it is exact, and its canvas is
// still zeroed like any other when it is sized again, even from a block just freed dirty.
TEST(GifCompose, ACanvasCopyIsExactAndZeroedWhenSizedAgain) {
    gif::Compositor compositor;
    ASSERT_EQ(compositor.reset(1024, 600), gif::Status::ok);
    gif::FrameInfo info;
    info.left = 100;
    info.top = 50;
    info.width = info.stored_width = 300;
    info.height = info.stored_height = 200;
    const std::vector<Pixel> palette{red, green};
    std::vector<std::uint8_t> indices(300 * 200);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = std::uint8_t(i % 7 == 0);
    compositor.apply(info, palette, indices);
    gif::Compositor copy(compositor);
    ASSERT_TRUE(std::equal(compositor.pixels(), compositor.pixels() + 1024 * 600, copy.pixels()));
    {
        const std::vector<Pixel> dirty(64 * 64, 0xffffffffu); // freed just before the reset
    }
    ASSERT_EQ(copy.reset(64, 64), gif::Status::ok);
    EXPECT_TRUE(
        std::all_of(copy.pixels(), copy.pixels() + 64 * 64, [](Pixel p) { return p == 0; }));
}
