// FrameReader asked without waiting: the same frames as a plain decode, each wait announced
// once, and the file read again from the start when an earlier frame is asked for.
#include "gif/frame_reader.h"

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

} // namespace
