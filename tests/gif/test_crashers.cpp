// Hostile inputs: the fuzzer's findings and mutated fixtures decode and composite without harm.
#include "engine_util.h"
#include "gif_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

// Decodes and composites every frame with small limits, as the fuzz target does.
void exercise(const std::vector<std::uint8_t>& bytes) {
    // At most 1,048,576 canvas pixels and 16 MiB in total, so a damaged header that asks for a
    // huge canvas is refused instead of slowing thousands of rounds.
    gif::Limits limits;
    limits.max_canvas_pixels = 1 << 20;
    limits.max_total_bytes = 1 << 24;
    limits.max_frames = 1000;
    gif::Decoder decoder(bytes, limits);
    // Refusing the file is an acceptable outcome, provided status() reports an error too.
    if (gif::is_error(decoder.open())) {
        EXPECT_TRUE(gif::is_error(decoder.status()));
        return;
    }
    gif::Compositor compositor;
    // Both sides get the same limits, so a canvas the decoder accepted must also be accepted here.
    ASSERT_EQ(
        compositor.reset(decoder.screen().canvas_width, decoder.screen().canvas_height, limits),
        gif::Status::ok);
    gif::Frame frame;
    while (decoder.next_frame(frame)) {
        const gif::FrameInfo& info = frame.info;
        // Holds for a frame cut short as well: the indices cover the whole clipped rectangle, and
        // pixels_decoded tells how much of it arrived.
        ASSERT_EQ(frame.indices.size(), std::size_t{info.width} * info.height);
        // Clipped to the canvas; what decoded is counted over the stored rectangle.
        if (info.width > 0 && info.height > 0) {
            // Frames without area are exempt, as they draw nothing wherever their corner lies.
            ASSERT_LE(info.left + info.width, decoder.screen().canvas_width);
            ASSERT_LE(info.top + info.height, decoder.screen().canvas_height);
        }
        ASSERT_LE(info.width, info.stored_width);
        ASSERT_LE(info.height, info.stored_height);
        // Widened first, because 16-bit sides are multiplied as int, and 65535 × 65535 overflows
        // that.
        ASSERT_LE(frame.pixels_decoded, std::uint64_t{info.stored_width} * info.stored_height);
        ASSERT_LE(frame.rows_decoded, info.stored_height);
        compositor.apply(frame);
    }
    EXPECT_FALSE(decoder.message().empty());
    // One frame is enough for success: damage after it must end in a status that is not an error,
    // and an error must mean that no frame was read.
    EXPECT_EQ(gif::is_error(decoder.status()), decoder.frames_read() == 0);
}

// The recorded findings (tests/gif/crashers, made by make_crashers.py) are part of the tests: a
// missing or emptied folder fails.
TEST(GifCrashers, FuzzerFindingsFailCleanly) {
    const std::filesystem::path dir = ZOETREL_CRASHERS_DIR;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir << " is missing";
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".gif") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        // Binary mode matters on Windows, where text mode would alter line ends and stop at a 0x1A
        // byte.
        std::ifstream file(entry.path(), std::ios::binary);
        ASSERT_TRUE(file) << "cannot read it";
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                              std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        exercise(bytes);
        ++count;
    }
    EXPECT_GT(count, 0u) << dir << " holds no .gif file";
}

TEST(GifCrashers, MutatedFixturesFailCleanly) {
    testgif::Gif g;
    g.width = 20;
    g.height = 10;
    g.global_palette = testgif::palette(16);
    g.loop_count = 0;
    // A fixed seed makes each run produce the same edits, so a reported round number can be
    // replayed.
    std::mt19937 rng(1234);
    for (int i = 0; i < 3; ++i) {
        // The frames are 20 × 10, 15 × 7 and 10 × 4, at (0,0), (3,1) and (6,2), so before mutation
        // they all fit the canvas. Between them they cover disposals 1 to 3, interlacing and
        // transparency.
        testgif::Frame f = testgif::solid(20 - i * 5, 10 - i * 3, static_cast<std::uint8_t>(i));
        for (auto& v : f.indices) {
            v = static_cast<std::uint8_t>(rng() % 16);
        }
        f.left = i * 3;
        f.top = i;
        f.disposal = i + 1;
        f.interlaced = i == 1;
        f.compress = true;
        f.transparent = i == 2 ? 5 : -1;
        g.frames.push_back(f);
    }
    // Eight colours for indices that run up to 15, so some lie beyond the palette.
    g.frames[2].local_palette = testgif::palette(8);
    const auto original = testgif::encode(g);
    for (int round = 0; round < 3000; ++round) {
        // Each round damages a new copy with one to four edits, so damage doesn't build up across
        // rounds.
        auto bytes = original;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % bytes.size();
            switch (rng() % 3) {
            case 0:
                bytes[at] = static_cast<std::uint8_t>(rng());
                break;
            case 1:
                bytes[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            default:
                // Cuts the file after byte at. At least one byte remains, so the modulo by
                // bytes.size() in a later edit never divides by zero.
                bytes.resize(at + 1);
                break;
            }
        }
        exercise(bytes);
        // A failed ASSERT only returns from exercise(), so the loop has to stop itself and name
        // the round.
        if (testing::Test::HasFatalFailure()) {
            FAIL() << "round " << round;
        }
    }
}

} // namespace
