// Composing straight to a later frame gives the canvas that composing every frame in turn
// gives, whether frames hidden by the next are passed over or not: opaque whole-canvas frames,
// frames with a transparent index, partial frames, and restore-to-previous around them.
#include "platform/playback/gif_frame_source.h"

#include "gif_writer.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 12;

// Frame k of a kind: whole and opaque; whole with a transparent index and holes every fifth
// pixel; a patch, cleared to the background afterwards; or whole and opaque but restoring what
// was under it.
testgif::Frame FrameOf(char kind, int k) {
    testgif::Frame frame = testgif::solid(kSide, kSide, std::uint8_t(1 + k % 7));
    for (std::size_t i = 0; i < frame.indices.size(); i += 3)
        frame.indices[i] = std::uint8_t(1 + (i + std::size_t(k)) % 7);
    frame.disposal = 1;
    switch (kind) {
    case 't':
        frame.transparent = 0;
        for (std::size_t i = 0; i < frame.indices.size(); i += 5)
            frame.indices[i] = 0;
        break;
    case 'p':
        frame = testgif::solid(4, 3, std::uint8_t(1 + k % 7));
        frame.left = k % 8;
        frame.top = k % 9;
        frame.disposal = 2;
        break;
    case 'r':
        frame.disposal = 3;
        break;
    default:
        break;
    }
    return frame;
}

std::vector<std::uint32_t> Pixels(const zoetrel::CanvasView& canvas) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < canvas.height; ++y)
        out.insert(out.end(), canvas.Row(y), canvas.Row(y) + canvas.width);
    return out;
}

std::int64_t NoClock() {
    return 0;
}

TEST(GifJumps, ComposingStraightToAFrameEqualsComposingEveryFrame) {
    const char* const layouts[] = {"oooooooooo", "otototooto", "opoopooppo", "ooroooroor",
                                   "trooptroop", "oooooooopp", "orporptrto"};
    testsupport::TempFolder folder;
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        testgif::Gif gif;
        gif.width = gif.height = kSide;
        gif.global_palette = testgif::palette(8);
        gif.loop_count = 0;
        for (int k = 0; layout[k] != 0; ++k)
            gif.frames.push_back(FrameOf(layout[k], k));
        const auto path = folder / (std::string(layout) + ".gif");
        testgif::write_file(path, testgif::encode(gif));
        const int frames = int(gif.frames.size());

        // Every frame in turn, the first play (frames read and kept as they come).
        zoetrel::GifFrameSource stepped(path, NoClock, {});
        std::vector<std::vector<std::uint32_t>> expected;
        for (int k = 0; k < frames; ++k) {
            stepped.ComposeTo(0, k);
            ASSERT_EQ(stepped.ComposedFrame(), k);
            expected.push_back(Pixels(stepped.Canvas()));
        }
        // Straight to each frame, in the first play and in later ones (from the kept frames).
        for (int target = 0; target < frames; ++target) {
            zoetrel::GifFrameSource jumped(path, NoClock, {});
            for (std::int64_t play = 0; play < 3; ++play) {
                jumped.ComposeTo(play, target);
                ASSERT_EQ(jumped.ComposedFrame(), target);
                EXPECT_EQ(Pixels(jumped.Canvas()), expected[std::size_t(target)])
                    << "play " << play << ", frame " << target;
            }
        }
    }
}

} // namespace
