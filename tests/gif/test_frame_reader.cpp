// FrameReader asked without waiting: the same frames as a plain decode, each wait announced
// once, and the file read again from the start when an earlier frame is asked for.
#include "gif/frame_reader.h"

#include "alloc_probe.h"
#include "engine_util.h"
#include "gif_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Counts the reader's ready calls and lets the test wait for the next one.
struct ReadySignal {
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;

    void Notify() {
        const std::lock_guard lock(mutex);
        ++calls;
        changed.notify_all();
    }
    bool WaitBeyond(int seen) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return calls > seen; });
    }
    int Calls() {
        const std::lock_guard lock(mutex);
        return calls;
    }
};

// Frame `index` without blocking the caller: waits for the ready call whenever it is pending.
// Counts the waits, which must match the ready calls one for one.
const gif::Frame* GetPolitely(gif::FrameReader& reader, ReadySignal& ready, std::uint32_t index,
                              int& waits) {
    for (;;) {
        const int seen = ready.Calls();
        bool pending = false;
        const gif::Frame* frame = reader.TryGet(index, pending);
        if (!pending)
            return frame;
        ++waits;
        if (!ready.WaitBeyond(seen))
            return nullptr;
    }
}

struct Case {
    const char* name;
    bool cut; // the file ends inside its last frame
};

class FrameReaderTryGet : public testing::TestWithParam<Case> {};

TEST_P(FrameReaderTryGet, GivesWhatAPlainDecodeGivesAndAnnouncesEachWaitOnce) {
    testgif::Gif gif;
    gif.width = gif.height = 64;
    gif.global_palette = testgif::palette(16);
    for (int k = 0; k < 24; ++k)
        gif.frames.push_back(testgif::solid(64, 64, std::uint8_t(k % 16), k + 2));
    std::vector<std::uint8_t> bytes = testgif::encode(gif);
    if (GetParam().cut)
        bytes.resize(bytes.size() - 200);
    const enginetest::Decoded expected = enginetest::decode_all(bytes);
    ASSERT_FALSE(gif::is_error(expected.open_status));

    auto kept = std::make_shared<std::vector<std::uint8_t>>(bytes);
    gif::Decoder decoder(*kept);
    ASSERT_FALSE(gif::is_error(decoder.open()));
    gif::FrameReader reader(kept, std::move(decoder), 0, 3, 2);
    ReadySignal ready;
    reader.set_on_ready([&ready] { ready.Notify(); });

    int waits = 0;
    for (int pass = 0; pass < 2; ++pass) { // the second pass reads the file again
        std::uint32_t index = 0;
        for (; index < expected.frames.size(); ++index) {
            const gif::Frame* frame = GetPolitely(reader, ready, index, waits);
            ASSERT_NE(frame, nullptr) << "frame " << index << " pass " << pass;
            // Past what a damaged frame decoded, its bytes mean nothing.
            const gif::Frame& want = expected.frames[index];
            ASSERT_EQ(frame->pixels_decoded, want.pixels_decoded) << "frame " << index;
            const std::size_t filled =
                std::size_t(std::min<std::uint64_t>(want.pixels_decoded, want.indices.size()));
            ASSERT_EQ(frame->indices.size(), want.indices.size());
            EXPECT_TRUE(std::equal(want.indices.begin(), want.indices.begin() + filled,
                                   frame->indices.begin()))
                << "frame " << index;
            EXPECT_EQ(frame->info.delay_cs, expected.frames[index].info.delay_cs);
            EXPECT_EQ(frame->info.file_end, expected.frames[index].info.file_end);
        }
        EXPECT_EQ(GetPolitely(reader, ready, index, waits), nullptr);
    }
    EXPECT_EQ(ready.Calls(), waits);
    EXPECT_EQ(reader.status(), expected.status);
}

INSTANTIATE_TEST_SUITE_P(Files, FrameReaderTryGet,
                         testing::Values(Case{"whole", false}, Case{"cut", true}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

constexpr int kSide = 512;
constexpr std::uint64_t kFrameBytes = std::uint64_t{kSide} * kSide;

// Frames of a whole canvas each, from small code streams: many fit a worker's batch, so only
// the byte bound keeps them from piling up.
std::vector<std::uint8_t> LargeFrames(int count, int width, int height, bool interlaced) {
    testgif::Gif gif;
    gif.width = width;
    gif.height = height;
    gif.global_palette = testgif::palette(4);
    for (int k = 0; k < count; ++k) {
        testgif::Frame frame = testgif::solid(width, height, std::uint8_t(k % 4));
        frame.interlaced = interlaced;
        frame.compress = true;
        gif.frames.push_back(std::move(frame));
    }
    return testgif::encode(gif);
}

struct Bound {
    const char* name;
    int width, height;
    bool interlaced;
    int max_frames; ///< the bound, in frames of the file's size
    int most_live;  ///< frames the reader may hold at once, the one asked for included
};

class FrameReaderBytes : public testing::TestWithParam<Bound> {};

// However many threads and frames ahead, the decoded frames stay within the bound (the frame
// asked for always decodes, even alone over it), and every frame still comes, in order.
TEST_P(FrameReaderBytes, HoldsNoMoreThanItsBoundAndStillGivesEveryFrame) {
    const Bound& bound = GetParam();
    const std::uint64_t frame_bytes = std::uint64_t(bound.width) * std::uint64_t(bound.height);
    const std::vector<std::uint8_t> bytes =
        LargeFrames(24, bound.width, bound.height, bound.interlaced);
    gif::Decoder decoder(bytes);
    ASSERT_FALSE(gif::is_error(decoder.open()));
    enginetest::reset_peak_live_bytes();
    {
        gif::FrameReader reader(nullptr, std::move(decoder), 0, 16, 4,
                                std::uint64_t(bound.max_frames) * frame_bytes);
        for (std::uint32_t index = 0; index < 24; ++index) {
            const gif::Frame* frame = reader.Get(index);
            ASSERT_NE(frame, nullptr) << index;
            ASSERT_EQ(frame->indices.size(), frame_bytes);
            ASSERT_EQ(frame->indices[frame_bytes / 2], index % 4) << index;
        }
        EXPECT_EQ(reader.Get(24), nullptr);
        EXPECT_EQ(reader.status(), gif::Status::ok);
    }
    // The workers' tables and code streams come on top: less than a frame of these sizes.
    EXPECT_LE(enginetest::peak_live_bytes(), std::uint64_t(bound.most_live + 1) * frame_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, FrameReaderBytes,
    testing::Values(Bound{"three_frames", kSide, kSide, false, 3, 3},
                    // An interlaced frame's stored rows count while it decodes, and a worker
                    // keeps no rows of a frame this large afterwards.
                    Bound{"interlaced_count_twice", 1100, 1000, true, 4, 4},
                    // Below one frame: one at a time, the one asked for, and the next one
                    // being decoded only once the caller has let go of it.
                    Bound{"less_than_one_frame", kSide, kSide, false, 0, 2}),
    [](const testing::TestParamInfo<Bound>& info) { return info.param.name; });

// A frame that memory cannot hold ends reading before it, as damage, with the frames before it
// intact; asking for the first frame again reads the file anew.
TEST(FrameReaderMemory, AFrameMemoryCannotHoldEndsReadingBeforeIt) {
    testgif::Gif gif;
    gif.width = gif.height = kSide;
    gif.global_palette = testgif::palette(4);
    for (int k = 0; k < 3; ++k) {
        testgif::Frame small = testgif::solid(16, 16, std::uint8_t(k + 1));
        small.left = small.top = 8 * k;
        gif.frames.push_back(small);
    }
    gif.frames.push_back(testgif::solid(kSide, kSide, 3));
    gif.frames.push_back(testgif::solid(16, 16, 2));
    const std::vector<std::uint8_t> bytes = testgif::encode(gif);
    gif::Decoder decoder(bytes);
    ASSERT_FALSE(gif::is_error(decoder.open()));
    // Memory is short before the workers start: they read up to four frames ahead, the large
    // one among them, as soon as the reader exists.
    enginetest::fail_allocations_from(kFrameBytes / 2);
    gif::FrameReader reader(nullptr, std::move(decoder), 0, 4, 2);
    std::vector<std::uint32_t> got;
    for (std::uint32_t index = 0; const gif::Frame* frame = reader.Get(index); ++index)
        got.push_back(std::uint32_t(frame->info.width));
    enginetest::fail_allocations_from(0);
    EXPECT_EQ(got, (std::vector<std::uint32_t>{16, 16, 16}));
    EXPECT_EQ(reader.status(), gif::Status::limit_exceeded);
    EXPECT_EQ(reader.message(), "There is not enough memory to decode frame 4");
    // With memory back, a new pass gets every frame.
    std::uint32_t frames = 0;
    while (reader.Get(frames) != nullptr)
        ++frames;
    EXPECT_EQ(frames, 5u);
}

// Without memory for a worker's own buffers (its LZW table is the largest), the caller hears it
// as bad_alloc from the constructor: a worker's thread never starts only to abort the process.
TEST(FrameReaderMemory, NoMemoryForAWorkerIsTheCallersToHear) {
    testgif::Gif gif;
    gif.width = gif.height = 16;
    gif.global_palette = testgif::palette(4);
    gif.frames.push_back(testgif::solid(16, 16, 1));
    const std::vector<std::uint8_t> bytes = testgif::encode(gif);
    gif::Decoder decoder(bytes);
    ASSERT_FALSE(gif::is_error(decoder.open()));
    enginetest::fail_allocations_from(16 << 10);
    EXPECT_THROW(gif::FrameReader(nullptr, std::move(decoder), 0, 4, 2), std::bad_alloc);
    enginetest::fail_allocations_from(0);
}

} // namespace
