// Animated PNG played by its own rules: every blend, dispose, offset, palette and alpha, each
// canvas compared pixel for pixel with the one written here, whether the frames are kept or
// decoded again each loop; and damaged files give the frames before the damage or a message.
#include "platform/playback/apng_container.h"
#include "platform/playback/apng_frame_source.h"
#include "platform/playback/frame_budget.h"

#include "apng_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Colours as frames store them (not premultiplied), by letter.
const std::map<char, std::uint32_t> kStored = {
    {'.', 0x00000000u}, {'R', 0xffff0000u}, {'G', 0xff00ff00u},
    {'B', 0xff0000ffu}, {'h', 0x800000ffu}, {'q', 0x4000ff00u},
};

// Canvas colours, premultiplied ARGB. Over: each channel is the frame's plus the canvas's times
// (255 - alpha) / 255, rounded to nearest.
const std::map<char, std::uint32_t> kShown = {
    {'.', 0x00000000u}, {'R', 0xffff0000u}, {'G', 0xff00ff00u},
    {'B', 0xff0000ffu}, {'h', 0x80000080u}, // half blue
    {'q', 0x40004000u},                     // quarter green
    {'m', 0xff7f0080u},                     // half blue over red
    {'o', 0xff007f80u},                     // half blue over green
    {'n', 0xffbf4000u},                     // quarter green over red
    {'p', 0xa0004060u},                     // quarter green over half blue
    {'r', 0x70007000u},                     // quarter green over quarter green
};

struct DrawnFrame {
    int left, top;
    std::vector<std::string> rows; ///< letters of kStored
    std::uint8_t dispose;          ///< 0 none, 1 background, 2 previous
    std::uint8_t blend;            ///< 0 source, 1 over
};

struct Case {
    const char* name;
    int width, height;
    std::vector<DrawnFrame> frames;
    std::vector<std::vector<std::string>> canvases; ///< after each frame, letters of kShown
    bool hiddenDefault = false;                     ///< the default image is no frame
};

const Case kCases[] = {
    {"source_replaces_with_offsets",
     4,
     3,
     {{0, 0, {"RRRR", "RRRR", "RRRR"}, 0, 0}, {1, 1, {"GG"}, 0, 0}, {2, 0, {"B.", ".h"}, 0, 0}},
     {{"RRRR", "RRRR", "RRRR"}, {"RRRR", "RGGR", "RRRR"}, {"RRB.", "RG.h", "RRRR"}}},
    {"over_blends_alpha",
     4,
     3,
     {{0, 0, {"RRGG", "RRGG", "...."}, 0, 0},
      {0, 0, {"hhhh", "qq..", "hhqq"}, 0, 1},
      {1, 2, {"qq"}, 0, 1}},
     {{"RRGG", "RRGG", "...."}, {"mmoo", "nnGG", "hhqq"}, {"mmoo", "nnGG", "hprq"}}},
    {"background_clears_the_rectangle",
     4,
     3,
     {{0, 0, {"RRRR", "RRRR", "RRRR"}, 0, 0}, {1, 0, {"GG", "GG"}, 1, 0}, {0, 2, {"h"}, 0, 1}},
     {{"RRRR", "RRRR", "RRRR"}, {"RGGR", "RGGR", "RRRR"}, {"R..R", "R..R", "mRRR"}}},
    {"previous_restores_what_was_under",
     4,
     3,
     {{0, 0, {"RRRR", "GGGG", "...."}, 0, 0},
      {0, 0, {"BB", "hh", "hh"}, 2, 1},
      {2, 0, {"BB"}, 2, 0},
      {3, 2, {"q"}, 0, 1}},
     {{"RRRR", "GGGG", "...."},
      {"BBRR", "ooGG", "hh.."},
      {"RRBB", "GGGG", "...."},
      {"RRRR", "GGGG", "...q"}}},
    {"first_frame_disposed_leaves_transparency",
     3,
     2,
     {{0, 0, {"RRR", "GGG"}, 2, 0}, {1, 0, {"B"}, 1, 0}, {0, 1, {"h"}, 0, 1}},
     {{"RRR", "GGG"}, {".B.", "..."}, {"...", "h.."}}},
    {"hidden_default_image_is_no_frame",
     2,
     2,
     {{0, 0, {"GG", "GG"}, 0, 0}, {1, 1, {"h"}, 0, 1}},
     {{"GG", "GG"}, {"GG", "Go"}},
     true},
};

std::vector<std::uint32_t> Letters(const std::vector<std::string>& rows,
                                   const std::map<char, std::uint32_t>& legend) {
    std::vector<std::uint32_t> pixels;
    for (const std::string& row : rows)
        for (const char letter : row)
            pixels.push_back(legend.at(letter));
    return pixels;
}

testapng::Animation AnimationOf(const Case& c, bool palette) {
    testapng::Animation animation;
    animation.width = c.width;
    animation.height = c.height;
    animation.palette = palette;
    animation.default_is_frame = !c.hiddenDefault;
    if (c.hiddenDefault)
        animation.hidden.assign(std::size_t(c.width) * std::size_t(c.height), kStored.at('B'));
    for (const DrawnFrame& drawn : c.frames) {
        testapng::Frame frame;
        frame.left = drawn.left;
        frame.top = drawn.top;
        frame.width = int(drawn.rows[0].size());
        frame.height = int(drawn.rows.size());
        frame.pixels = Letters(drawn.rows, kStored);
        frame.dispose = drawn.dispose;
        frame.blend = drawn.blend;
        animation.frames.push_back(std::move(frame));
    }
    return animation;
}

std::vector<std::uint32_t> CanvasOf(const zoetrel::FrameSource& source) {
    const zoetrel::CanvasView canvas = source.Canvas();
    std::vector<std::uint32_t> pixels(std::size_t(canvas.width) * std::size_t(canvas.height));
    for (int y = 0; y < canvas.height; ++y)
        std::memcpy(pixels.data() + std::size_t(y) * std::size_t(canvas.width), canvas.Row(y),
                    std::size_t(canvas.width) * 4);
    return pixels;
}

zoetrel::Clock NoClock() {
    return [] { return std::int64_t{0}; };
}

// With ZOETREL_APNG_CASES_TO set to a folder, each case's file is left there too, for a
// comparison with a browser that CI machines cannot run.
void KeepIfAsked(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const char* folder = std::getenv("ZOETREL_APNG_CASES_TO");
    if (folder == nullptr || *folder == 0)
        return;
    std::filesystem::create_directories(folder);
    std::ofstream file(std::filesystem::path(folder) / (name + ".png"), std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(file.good()) << name;
}

class ApngFrames : public testing::Test {
protected:
    void TearDown() override {
        zoetrel::FrameBudget::SetLimit(std::size_t{512} << 20);
        EXPECT_EQ(zoetrel::FrameBudget::Used(), 0u);
    }
};

// Every case, stored as RGBA and with a palette, with its frames kept and decoded again each
// loop, played forward, then back to an earlier frame and into a second play.
TEST_F(ApngFrames, EveryCanvasIsTheOneWrittenHere) {
    for (const Case& c : kCases)
        for (const bool palette : {false, true})
            for (const std::size_t budget : {std::size_t{512} << 20, std::size_t{64}}) {
                SCOPED_TRACE(std::string(c.name) + (palette ? " palette" : " rgba") +
                             (budget > 64 ? " kept" : " decoded again"));
                zoetrel::FrameBudget::SetLimit(budget);
                const std::vector<std::uint8_t> bytes = testapng::encode(AnimationOf(c, palette));
                if (budget > 64)
                    KeepIfAsked(std::string(c.name) + (palette ? "-palette" : "-rgba"), bytes);
                zoetrel::ApngFrameSource source(bytes, NoClock(), {});
                ASSERT_FALSE(source.Failure()) << source.Failure().detail;
                const int last = int(c.canvases.size()) - 1;
                std::vector<std::pair<std::int64_t, int>> steps;
                for (int k = 0; k <= last; ++k)
                    steps.emplace_back(0, k);
                steps.emplace_back(0, 0);
                steps.emplace_back(1, last);
                steps.emplace_back(1, last > 0 ? 1 : 0);
                for (const auto& [play, frame] : steps) {
                    source.ComposeTo(play, frame);
                    ASSERT_EQ(source.ComposedFrame(), frame);
                    EXPECT_EQ(CanvasOf(source), Letters(c.canvases[std::size_t(frame)], kShown))
                        << "play " << play << " frame " << frame;
                }
                EXPECT_TRUE(source.AllRead());
                EXPECT_EQ(source.Timeline().Size(), c.canvases.size());
                EXPECT_FALSE(source.Damaged());
                EXPECT_EQ(source.FramesCached(), budget > 64);
            }
}

TEST_F(ApngFrames, DelaysAndPlaysAsStored) {
    testapng::Animation animation = AnimationOf(kCases[0], false);
    animation.plays = 3;
    animation.frames[0].delay_num = 7; // 7/0: hundredths
    animation.frames[0].delay_den = 0;
    animation.frames[1].delay_num = 1; // 1/100: 10 ms, played as 100
    animation.frames[1].delay_den = 100;
    animation.frames[2].delay_num = 1; // 1/3 s, rounded to the millisecond
    animation.frames[2].delay_den = 3;
    zoetrel::ApngFrameSource source(testapng::encode(animation), NoClock(), {});
    ASSERT_FALSE(source.Failure()) << source.Failure().detail;
    source.ComposeTo(0, 2);
    ASSERT_TRUE(source.AllRead());
    EXPECT_EQ(source.LoopRule().plays, 3u);
    const std::uint32_t played[] = {70, 100, 333}, stored[] = {70, 10, 333};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(source.Timeline().StartMs(k + 1) - source.Timeline().StartMs(k), played[k]);
        EXPECT_EQ(source.StoredTimeline().StartMs(k + 1) - source.StoredTimeline().StartMs(k),
                  stored[k]);
    }
}

// The three-frame file of the first case, as chunks to be damaged.
std::vector<testapng::Chunk> GoodChunks() {
    return testapng::chunks(AnimationOf(kCases[0], false));
}

std::size_t IndexOf(const std::vector<testapng::Chunk>& chunks, const char* type, int nth) {
    for (std::size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].type == type && nth-- == 0)
            return i;
    ADD_FAILURE() << "no such chunk";
    return 0;
}

void Put32(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        data[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
}

// Each damaged file plays the frames before its damage (and says it is damaged), or fails with
// a message that says why.
TEST_F(ApngFrames, DamagedFilesShowWhatIsWholeOrSayWhy) {
    struct Damage {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int frames;         ///< that play; 0: the file fails
        const char* detail; ///< in the failure's detail
    };
    auto edited = [](auto edit) {
        std::vector<testapng::Chunk> chunks = GoodChunks();
        edit(chunks);
        return testapng::assemble(chunks);
    };
    std::vector<std::uint8_t> badCrc = testapng::encode(AnimationOf(kCases[0], false));
    badCrc[badCrc.size() - 20] ^= 0x40; // inside the last frame's data
    std::vector<std::uint8_t> badLength = testapng::encode(AnimationOf(kCases[0], false));
    badLength[8 + 3] = 14; // IHDR says 14 bytes
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    const Damage damages[] = {
        {"a wrong CRC in the last frame", badCrc, 2, nullptr},
        {"a wrong length in the header", badLength, 0, "checksum of its IHDR"},
        {"a frame outside the canvas", edited([](auto& c) {
             Put32(c[IndexOf(c, "fcTL", 2)].data, 12, 3); // x 3, 2 wide, on 4
         }),
         2, nullptr},
        {"a frame of zero height",
         edited([](auto& c) { Put32(c[IndexOf(c, "fcTL", 1)].data, 8, 0); }), 1, nullptr},
        {"sequence numbers out of order",
         edited([](auto& c) { Put32(c[IndexOf(c, "fdAT", 0)].data, 0, 7); }), 1, nullptr},
        {"a last frame with no data", edited([](auto& c) {
             c.erase(c.begin() + std::ptrdiff_t(IndexOf(c, "fdAT", 2)),
                     c.begin() + std::ptrdiff_t(IndexOf(c, "fdAT", 3)) + 1);
         }),
         2, nullptr},
        {"four billion frames announced",
         edited([](auto& c) { Put32(c[IndexOf(c, "acTL", 0)].data, 0, 0xffffffffu); }), 3, nullptr},
        {"no frames announced", edited([](auto& c) { Put32(c[IndexOf(c, "acTL", 0)].data, 0, 0); }),
         0, "no"},
        {"a giant canvas", edited([](auto& c) {
             Put32(c[0].data, 0, 0x7fffffffu);
             Put32(c[0].data, 4, 0x7fffffffu);
         }),
         0, "too large"},
        {"a still PNG", testapng::encode_still(2, 1, {0xff000000u, 0xffffffffu}), 0,
         "not an animated PNG"},
        {"a GIF", gif, 0, "GIF picture"},
        {"no bytes", {}, 0, "empty"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        zoetrel::ApngFrameSource source(d.bytes, NoClock(), {});
        if (d.frames == 0) {
            ASSERT_TRUE(source.Failure());
            EXPECT_NE(source.Failure().detail.find(d.detail), std::string::npos)
                << source.Failure().detail;
            continue;
        }
        ASSERT_FALSE(source.Failure()) << source.Failure().detail;
        source.ComposeTo(0, 2);
        EXPECT_TRUE(source.AllRead());
        EXPECT_EQ(int(source.Timeline().Size()), d.frames);
        EXPECT_EQ(source.Damaged(), d.frames < 3);
        EXPECT_EQ(CanvasOf(source), Letters(kCases[0].canvases[std::size_t(d.frames - 1)], kShown));
    }
}

// Cut at every length, a file fails with a message or plays the frames that are whole (all of
// them once only the end chunk is cut), each as the whole file shows it.
TEST_F(ApngFrames, TruncatedAtEveryLength) {
    const std::vector<std::uint8_t> whole = testapng::encode(AnimationOf(kCases[1], true));
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        zoetrel::ApngFrameSource source(
            std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(length)),
            NoClock(), {});
        if (source.Failure()) {
            EXPECT_FALSE(source.Failure().detail.empty());
            continue;
        }
        source.ComposeTo(0, 2);
        ASSERT_TRUE(source.AllRead());
        const std::size_t frames = source.Timeline().Size();
        ASSERT_GE(frames, 1u);
        EXPECT_LE(frames, 3u);
        EXPECT_TRUE(source.Damaged());
        EXPECT_EQ(CanvasOf(source), Letters(kCases[1].canvases[frames - 1], kShown));
    }
}

TEST(ApngKind, TheHeadTellsStillFromAnimated) {
    const std::vector<std::uint8_t> animated = testapng::encode(AnimationOf(kCases[0], false));
    const std::vector<std::uint8_t> still = testapng::encode_still(1, 1, {0xff000000u});
    EXPECT_EQ(zoetrel::PngKindOf(animated), zoetrel::PngKind::animated);
    EXPECT_EQ(zoetrel::PngKindOf(still), zoetrel::PngKind::still);
    EXPECT_EQ(zoetrel::PngKindOf({animated.data(), 40}), zoetrel::PngKind::still);
    EXPECT_EQ(zoetrel::PngKindOf({still.data(), 7}), zoetrel::PngKind::none);
}

} // namespace
