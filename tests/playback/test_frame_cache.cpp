// One GIF's decoded frames kept in memory: exact copies while the process's budget allows, every
// byte accounted, each palette kept once for the frames in a row that share it, and all or
// nothing: a frame that does not fit gives every frame back.
#include "gif/gif.h"
#include "platform/playback/frame_budget.h"
#include "platform/playback/frame_cache.h"

#include "gif_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <limits>
#include <memory>
#include <numeric>
#include <vector>

using zoetrel::FrameBudget;
using zoetrel::FrameCache;
using zoetrel::FrameView;

namespace {

testgif::Frame Patch(int left, int top, int width, int height, std::uint8_t index) {
    testgif::Frame frame = testgif::solid(width, height, index, 4 + index);
    frame.left = left;
    frame.top = top;
    return frame;
}

// Five frames of different sizes on an 8 × 4 canvas: the global palette for the first two, a
// local one for the third, the global one again for the last two.
std::vector<std::uint8_t> FiveFrames() {
    testgif::Gif gif;
    gif.width = 8;
    gif.height = 4;
    gif.global_palette = testgif::palette(8);
    gif.frames = {Patch(0, 0, 8, 4, 1), Patch(2, 1, 4, 2, 2), Patch(1, 1, 2, 2, 3),
                  Patch(0, 3, 8, 1, 4), Patch(5, 0, 3, 3, 5)};
    gif.frames[2].local_palette = testgif::palette(4);
    gif.frames[2].indices.assign(4, 3);
    return testgif::encode(gif);
}

// The frames as the engine decodes them.
std::vector<gif::Frame> Decode(const std::vector<std::uint8_t>& bytes) {
    gif::Decoder decoder(bytes);
    EXPECT_EQ(decoder.open(), gif::Status::ok);
    std::vector<gif::Frame> frames;
    gif::Frame frame;
    while (decoder.next_frame(frame))
        frames.push_back(frame);
    EXPECT_EQ(decoder.status(), gif::Status::ok);
    return frames;
}

void ExpectSame(const FrameView& kept, const gif::Frame& frame) {
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept.info->index, frame.info.index);
    EXPECT_EQ(kept.info->left, frame.info.left);
    EXPECT_EQ(kept.info->top, frame.info.top);
    EXPECT_EQ(kept.info->width, frame.info.width);
    EXPECT_EQ(kept.info->height, frame.info.height);
    EXPECT_EQ(kept.info->delay_ms, frame.info.delay_ms);
    EXPECT_EQ(kept.info->has_local_palette, frame.info.has_local_palette);
    EXPECT_EQ(kept.info->file_end, frame.info.file_end);
    EXPECT_EQ(std::vector<gif::Pixel>(kept.palette.begin(), kept.palette.end()), frame.palette);
    EXPECT_TRUE(std::equal(kept.indices.begin(), kept.indices.end(), frame.indices.begin(),
                           frame.indices.end()));
    EXPECT_EQ(kept.pixelsDecoded, frame.pixels_decoded);
}

// What keeping each frame costs, measured on a cache with room for all of them.
std::vector<std::size_t> Costs(const std::vector<gif::Frame>& frames) {
    FrameCache cache;
    std::vector<std::size_t> costs;
    for (const gif::Frame& frame : frames) {
        const std::size_t before = cache.Bytes();
        EXPECT_TRUE(cache.Offer(frame));
        costs.push_back(cache.Bytes() - before);
    }
    return costs;
}

class FrameCacheTest : public testing::Test {
protected:
    void SetUp() override {
        frames_ = Decode(FiveFrames());
        ASSERT_EQ(frames_.size(), 5u);
        base_ = FrameBudget::Used();
        limit_ = FrameBudget::Limit();
    }
    void TearDown() override {
        FrameBudget::SetLimit(limit_);
        EXPECT_EQ(FrameBudget::Used(), base_);
    }

    std::vector<gif::Frame> frames_;
    std::size_t base_ = 0;

private:
    std::size_t limit_ = 0;
};

TEST_F(FrameCacheTest, KeepsExactCopiesAndGivesTheirBytesBack) {
    {
        FrameCache cache;
        std::vector<gif::Frame> offered = Decode(FiveFrames());
        for (std::size_t i = 0; i < offered.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectSame(cache.Offer(offered[i]), frames_[i]);
        }
        offered.clear(); // the copies are the cache's own
        EXPECT_TRUE(cache.Enabled());
        ASSERT_EQ(cache.Size(), frames_.size());
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectSame(cache.At(i), frames_[i]);
        }
        EXPECT_EQ(FrameBudget::Used() - base_, cache.Bytes());
    }
    EXPECT_EQ(FrameBudget::Used(), base_);
}

// A frame costs the same bookkeeping and its indices, plus its palette when the frame before
// had another one; frames in a row with one palette share a single copy of it.
TEST_F(FrameCacheTest, CountsIndicesAndEachNewPaletteOnce) {
    const std::vector<std::size_t> costs = Costs(frames_);
    const std::size_t entry = costs[1] - frames_[1].indices.size();
    const std::size_t global = 8 * sizeof(gif::Pixel);
    const std::size_t local = 4 * sizeof(gif::Pixel);
    const std::size_t expected[] = {entry + 32 + global, entry + 8, entry + 4 + local,
                                    entry + 8 + global, entry + 9};
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(costs[i], expected[i]);
    }

    FrameCache cache;
    for (const gif::Frame& frame : frames_)
        cache.Offer(frame);
    EXPECT_EQ(cache.At(0).palette.data(), cache.At(1).palette.data());
    EXPECT_NE(cache.At(1).palette.data(), cache.At(2).palette.data());
    EXPECT_NE(cache.At(2).palette.data(), cache.At(3).palette.data());
    EXPECT_EQ(cache.At(3).palette.data(), cache.At(4).palette.data());
}

// The cache holds all of a GIF's frames or none: the first frame that does not fit, or its
// owner giving up, gives every byte back, and the cache takes nothing more even once there is
// room again.
TEST_F(FrameCacheTest, AllOrNothing) {
    const std::vector<std::size_t> costs = Costs(frames_);
    struct Case {
        const char* name;
        std::size_t fit;       ///< frames with room in the budget
        std::size_t shortBy;   ///< bytes the next frame lacks; 0: it fits exactly
        std::size_t disableAt; ///< the owner disables the cache before this frame
        std::size_t kept;      ///< frames offered and kept before the cache gave up
    };
    constexpr std::size_t never = std::numeric_limits<std::size_t>::max();
    const Case cases[] = {
        {"every frame fits exactly", 5, 0, never, 5},
        {"the first frame is a byte short", 0, 1, never, 0},
        {"the fourth frame is a byte short", 3, 1, never, 3},
        {"the last frame is a byte short", 4, 1, never, 4},
        {"the owner gives up after three", 5, 0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t room =
            std::accumulate(costs.begin(), costs.begin() + c.fit, std::size_t{0}) +
            (c.fit < costs.size() ? costs[c.fit] - c.shortBy : 0);
        FrameBudget::SetLimit(base_ + room);
        FrameCache cache;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            if (i == c.disableAt)
                cache.Disable();
            if (!cache.Offer(frames_[i]))
                break;
            ++kept;
            EXPECT_EQ(FrameBudget::Used() - base_, cache.Bytes());
        }
        EXPECT_EQ(kept, c.kept);
        const bool all = c.kept == frames_.size();
        EXPECT_EQ(cache.Enabled(), all);
        EXPECT_EQ(cache.Size(), all ? frames_.size() : 0u);
        EXPECT_EQ(cache.Bytes(), all ? room : 0u);
        EXPECT_EQ(FrameBudget::Used() - base_, all ? room : 0u);
        if (!all) {
            FrameBudget::SetLimit(std::numeric_limits<std::size_t>::max());
            EXPECT_FALSE(cache.Offer(frames_[0]));
            EXPECT_EQ(FrameBudget::Used(), base_);
        }
    }
}

} // namespace

// A frame adopted is kept itself, not copied: the cache views the owner's buffer and frees it
// with the rest. The owner hands it over only once the budget allows; refused, the frame stays
// with the owner, and the cache gives up as for a copy.
TEST_F(FrameCacheTest, AdoptsAFrameOnlyOnceTheBudgetAllows) {
    for (const bool room : {true, false}) {
        SCOPED_TRACE(room ? "room" : "no room");
        FrameBudget::SetLimit(room ? base_ + (std::size_t{1} << 20) : base_);
        FrameCache cache;
        std::vector<std::unique_ptr<gif::Frame>> owned;
        for (const gif::Frame& frame : frames_)
            owned.push_back(std::make_unique<gif::Frame>(frame));
        int taken = 0;
        for (std::size_t i = 0; i < owned.size(); ++i) {
            const std::uint8_t* buffer = owned[i]->indices.data();
            const FrameView kept = cache.Adopt(*owned[i], [&] {
                ++taken;
                return std::move(owned[i]);
            });
            EXPECT_EQ(bool(kept), room);
            if (kept) {
                EXPECT_EQ(kept.indices.data(), buffer);
                ExpectSame(kept, frames_[i]);
            }
        }
        EXPECT_EQ(taken, room ? 5 : 0);
        EXPECT_EQ(cache.Enabled(), room);
        EXPECT_EQ(FrameBudget::Used() - base_, cache.Bytes());
    }
}
