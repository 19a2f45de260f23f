// AVIF through libavif: a sequence plays with its own durations and timescale, whether its
// frames are kept or decoded again each loop; a still picture is one frame; alpha comes
// premultiplied; limits are checked from the container; damaged files fail with a message or
// show the frames that decoded.
#include "platform/playback/avif_frame_source.h"
#include "platform/playback/frame_budget.h"

#include "avif_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 16, kHeight = 8;

// Three canvases: red with a transparent corner (libavif gives a sequence alpha only when its
// first frame has some); the left half green and the right half blue at half alpha; a blue and
// white checkerboard.
std::vector<testavif::Argb> Canvas(int k) {
    std::vector<testavif::Argb> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.push_back(k == 0   ? (x + y == 0 ? 0u : 0xffff0000u)
                             : k == 1 ? (x < kWidth / 2 ? 0xff00ff00u : 0x800000ffu)
                                      : ((x + y) % 2 ? 0xff0000ffu : 0xffffffffu));
    return pixels;
}

// As shown: premultiplied (blue 255 at alpha 128 is 128).
std::vector<std::uint32_t> Shown(int k) {
    std::vector<std::uint32_t> pixels = Canvas(k);
    for (std::uint32_t& pixel : pixels)
        if (pixel == 0x800000ffu)
            pixel = 0x80000080u;
    return pixels;
}

std::vector<std::uint8_t> Sequence() {
    // Timescale 30: 3, 9 and 1 units are 100, 300 and 33 ms.
    return testavif::encode(kWidth, kHeight, {{Canvas(0), 3}, {Canvas(1), 9}, {Canvas(2), 1}}, 30);
}

std::vector<std::uint32_t> CanvasOf(const zoetrel::FrameSource& source) {
    const zoetrel::CanvasView canvas = source.Canvas();
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < canvas.height; ++y)
        pixels.insert(pixels.end(), canvas.Row(y), canvas.Row(y) + canvas.width);
    return pixels;
}

zoetrel::Clock NoClock() {
    return [] { return std::int64_t{0}; };
}

class AvifFrames : public testing::Test {
protected:
    void SetUp() override {
        if (!testavif::CanEncode())
            GTEST_SKIP() << "this libavif cannot write the fixtures (no AV1 encoder); "
                            "fuzz.avif_replay still decodes the seed files";
    }
    void TearDown() override {
        zoetrel::FrameBudget::SetLimit(std::size_t{512} << 20);
        EXPECT_EQ(zoetrel::FrameBudget::Used(), 0u);
    }
};

TEST_F(AvifFrames, ASequencePlaysItsFramesWithTheirDurations) {
    const std::vector<std::uint8_t> bytes = Sequence();
    ASSERT_FALSE(bytes.empty()) << "libavif cannot encode here";
    for (const std::size_t budget : {std::size_t{512} << 20, std::size_t{64}}) {
        SCOPED_TRACE(budget > 64 ? "kept" : "decoded again");
        zoetrel::FrameBudget::SetLimit(budget);
        zoetrel::AvifFrameSource source(bytes, NoClock(), {});
        ASSERT_FALSE(source.Failure()) << source.Failure().detail;
        const std::pair<std::int64_t, int> steps[] = {{0, 0}, {0, 1}, {0, 2}, {0, 0},
                                                      {1, 2}, {1, 1}, {2, 0}};
        for (const auto& [play, frame] : steps) {
            source.ComposeTo(play, frame);
            ASSERT_EQ(source.ComposedFrame(), frame);
            EXPECT_EQ(CanvasOf(source), Shown(frame)) << "play " << play << " frame " << frame;
        }
        ASSERT_TRUE(source.AllRead());
        EXPECT_TRUE(source.LoopRule().PlaysForever());
        EXPECT_FALSE(source.Damaged());
        EXPECT_EQ(source.FramesCached(), budget > 64);
        const std::uint32_t delays[] = {100, 300, 33};
        ASSERT_EQ(source.Timeline().Size(), 3u);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(source.Timeline().StartMs(k + 1) - source.Timeline().StartMs(k), delays[k]);
    }
}

TEST_F(AvifFrames, AStillPictureIsOneFramePlayedOnce) {
    zoetrel::AvifFrameSource source(testavif::encode(kWidth, kHeight, {{Canvas(1), 1}}, 1, true),
                                    NoClock(), {});
    ASSERT_FALSE(source.Failure()) << source.Failure().detail;
    source.ComposeTo(0, 0);
    EXPECT_TRUE(source.AllRead());
    EXPECT_EQ(source.Timeline().Size(), 1u);
    EXPECT_EQ(source.LoopRule().plays, 1u);
    EXPECT_EQ(CanvasOf(source), Shown(1));
}

// Refused with a message before anything decodes, or cut: the frames that decoded.
TEST_F(AvifFrames, BadFilesSayWhyOrShowWhatDecoded) {
    const std::vector<std::uint8_t> whole = Sequence();
    ASSERT_FALSE(whole.empty());
    gif::Limits small;
    small.max_canvas_pixels = 100;
    zoetrel::AvifFrameSource tooLarge(whole, NoClock(), small);
    ASSERT_TRUE(tooLarge.Failure());
    EXPECT_NE(tooLarge.Failure().detail.find("too large"), std::string::npos)
        << tooLarge.Failure().detail;
    const std::pair<std::vector<std::uint8_t>, const char*> refused[] = {
        {{}, "empty"},
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}, "GIF picture"},
        {{'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd'}, "not an AVIF"},
    };
    for (const auto& [bytes, detail] : refused) {
        zoetrel::AvifFrameSource source(bytes, NoClock(), {});
        ASSERT_TRUE(source.Failure());
        EXPECT_NE(source.Failure().detail.find(detail), std::string::npos)
            << source.Failure().detail;
    }
    for (std::size_t length = 0; length < whole.size(); length += 7) {
        SCOPED_TRACE(length);
        zoetrel::AvifFrameSource source(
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
        EXPECT_EQ(CanvasOf(source), Shown(int(frames) - 1));
    }
}

} // namespace
