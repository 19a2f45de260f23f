// Animated WebP decoded ahead on the reader's thread: whatever order frames are asked for in,
// and whether they are waited for or come later, the canvas is libwebp's own for that frame.
#include "platform/playback/frame_budget.h"
#include "platform/playback/webp_frame_source.h"

#include "webp_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <utility>
#include <vector>
#include <webp/demux.h>

namespace {

// 12 frames on a 24 × 16 canvas: moving squares, some blended at half alpha, some replacing,
// every third disposed to the background, and a whole-canvas frame in the middle.
std::vector<std::uint8_t> Moving() {
    testwebp::Animation animation;
    animation.width = 24;
    animation.height = 16;
    for (int k = 0; k < 12; ++k) {
        const bool whole = k == 0 || k == 6;
        testwebp::Frame frame =
            whole
                ? testwebp::solid(0, 0, 24, 16, 0xff000000u | std::uint32_t(k * 0x151515), 40)
                : testwebp::solid((k * 2) % 16, (k % 4) * 2, 8, 6,
                                  (k % 2 ? 0x80000000u : 0xff000000u) | std::uint32_t(0x3060a0 * k),
                                  40);
        frame.blend = k % 2 == 1;
        frame.dispose_to_background = k % 3 == 2;
        animation.frames.push_back(std::move(frame));
    }
    return testwebp::encode(animation);
}

// libwebp's canvas for every frame, as the reference.
std::vector<std::vector<std::uint32_t>> Reference(const std::vector<std::uint8_t>& bytes) {
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_bgrA;
    const WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    std::vector<std::vector<std::uint32_t>> canvases;
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    while (decoder != nullptr && WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
        canvases.emplace_back(24 * 16);
        std::memcpy(canvases.back().data(), pixels, 24 * 16 * 4);
    }
    WebPAnimDecoderDelete(decoder);
    return canvases;
}

bool Shows(const zoetrel::CanvasView& canvas, const std::vector<std::uint32_t>& expected) {
    for (int y = 0; y < canvas.height; ++y)
        if (std::memcmp(canvas.Row(y), expected.data() + y * canvas.width,
                        std::size_t(canvas.width) * 4) != 0)
            return false;
    return true;
}

struct Case {
    const char* name;
    std::size_t budget; ///< the frame budget: everything kept, or nothing
    bool wait;          ///< ComposeTo(), or ComposeToward() and the ready callback
};

class WebPAhead : public testing::TestWithParam<Case> {
protected:
    void TearDown() override { zoetrel::FrameBudget::SetLimit(std::size_t{512} << 20); }
};

TEST_P(WebPAhead, EveryCanvasIsLibwebpsWhateverTheOrder) {
    const Case& c = GetParam();
    zoetrel::FrameBudget::SetLimit(c.budget);
    const std::size_t before = zoetrel::FrameBudget::Used();
    const std::vector<std::uint8_t> bytes = Moving();
    const auto reference = Reference(bytes);
    ASSERT_EQ(reference.size(), 12u);
    std::atomic<int> readyCalls{0};
    int waits = 0;
    {
        zoetrel::WebPFrameSource source(bytes, [] { return std::int64_t{0}; }, {});
        ASSERT_FALSE(source.Failure()) << source.Failure().detail;
        source.SetFrameReadyCallback([&readyCalls] { ++readyCalls; });
        // Forward, back to the start (decoding again when nothing is kept), across the whole
        // frame, a later play, and back within it.
        const std::pair<std::int64_t, int> steps[] = {{0, 3}, {0, 11}, {0, 2}, {0, 7},
                                                      {1, 0}, {1, 11}, {2, 5}, {2, 4}};
        for (const auto& [play, frame] : steps) {
            if (c.wait) {
                source.ComposeTo(play, frame);
            } else {
                // A slice stops after every frame: the canvas is whole in between.
                for (int turns = 0; turns < 10'000; ++turns) {
                    const auto progress = source.ComposeToward(play, frame, [] { return true; });
                    if (progress == zoetrel::FrameSource::Progress::reached)
                        break;
                    if (progress == zoetrel::FrameSource::Progress::waiting) {
                        ++waits;
                        ASSERT_TRUE(source.WaitForFrame(10'000));
                    }
                    if (source.ComposedFrame() >= 0 && source.ComposedPlay() == play) {
                        ASSERT_TRUE(
                            Shows(source.Canvas(), reference[std::size_t(source.ComposedFrame())]));
                    }
                }
            }
            ASSERT_EQ(source.ComposedPlay(), play);
            ASSERT_EQ(source.ComposedFrame(), frame);
            ASSERT_TRUE(Shows(source.Canvas(), reference[std::size_t(frame)]))
                << "play " << play << " frame " << frame;
        }
        EXPECT_TRUE(source.AllRead());
        EXPECT_EQ(source.FramesCached(), c.budget > 4096);
    }
    // Each frame waited for was announced (the reader's thread has ended with the source).
    EXPECT_GE(readyCalls.load(), waits);
    EXPECT_EQ(zoetrel::FrameBudget::Used(), before);
}

INSTANTIATE_TEST_SUITE_P(Orders, WebPAhead,
                         testing::Values(Case{"kept_waited", std::size_t{512} << 20, true},
                                         Case{"kept_later", std::size_t{512} << 20, false},
                                         Case{"decoded_again_waited", 64, true},
                                         Case{"decoded_again_later", 64, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Going away while the reader decodes ahead leaves nothing behind.
TEST(WebPAheadLifetime, DestroyedWhileDecoding) {
    const std::vector<std::uint8_t> bytes = Moving();
    const std::size_t before = zoetrel::FrameBudget::Used();
    for (int k = 0; k < 20; ++k) {
        zoetrel::WebPFrameSource source(bytes, [] { return std::int64_t{0}; }, {});
        source.ComposeToward(0, 11, [] { return false; });
    }
    EXPECT_EQ(zoetrel::FrameBudget::Used(), before);
}

} // namespace
