// Differential: for valid generated files, our palette indices equal giflib's for every frame.
#include "engine_util.h"
#include "gif_writer.h"
#include "giflib_memory.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// Each frame's indices in display order, read line by line with giflib.
std::vector<std::vector<std::uint8_t>> giflib_frames(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::vector<std::uint8_t>> frames;
    // The reader holds a pointer to `bytes`, not a copy, so the caller's vector has to stay alive
    // and unchanged until the file is closed.
    testgif::MemoryReader reader{&bytes};
    int error = 0;
    GifFileType* file = testgif::giflib_open(reader, &error);
    if (file == nullptr) {
        ADD_FAILURE() << "giflib cannot open: " << GifErrorString(error);
        return frames;
    }
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    // A failed read ends the loop just as the trailer does, without a failure of its own. The
    // tests notice it because they compare the number of frames before any contents.
    while (DGifGetRecordType(file, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(file) != GIF_OK) {
                ADD_FAILURE() << "giflib: bad image descriptor";
                break;
            }
            const int w = file->Image.Width, h = file->Image.Height;
            // The width is widened before the multiplication, so the product is formed in
            // std::size_t and not in int.
            std::vector<std::uint8_t> indices(static_cast<std::size_t>(w) * h);
            std::vector<int> order;
            if (file->Image.Interlace) {
                // Interlaced rows are stored in four passes starting at rows 0, 4, 2 and 1, with
                // steps of 8, 8, 4 and 2. For a height of 10 the order is 0, 8, then 4, then 2, 6,
                // then 1, 3, 5, 7, 9: each row once.
                for (int start : {0, 4, 2, 1}) {
                    for (int y = start; y < h; y += start == 0 ? 8 : start * 2) {
                        order.push_back(y);
                    }
                }
            } else {
                for (int y = 0; y < h; ++y) {
                    order.push_back(y);
                }
            }
            for (int y : order) {
                // giflib hands out lines in stored order, so writing each one at row y of the
                // buffer is what turns an interlaced frame into display order.
                if (DGifGetLine(file, indices.data() + static_cast<std::size_t>(y) * w, w) !=
                    GIF_OK) {
                    ADD_FAILURE() << "giflib: bad line";
                    // This leaves only the row loop. The frame is still added, with its unread
                    // rows at zero, and the failure is already recorded.
                    break;
                }
            }
            frames.push_back(std::move(indices));
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(file, &code, &block) != GIF_OK) {
                break;
            }
            // An extension is a chain of blocks ending in a null one. The whole chain has to be
            // read before the next record type can be asked for.
            while (block != nullptr) {
                if (DGifGetExtensionNext(file, &block) != GIF_OK) {
                    break;
                }
            }
        }
    }
    DGifCloseFile(file, &error);
    return frames;
}

// Rows that mix runs of one index with noise, so table strings of every length appear.
std::vector<std::uint8_t> picture(int w, int h, int colours, std::mt19937& rng) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(w) * h);
    // One style holds for the whole picture: 0 gives single pixels, 1 runs of 1 to 40, and 2 runs
    // of 1 to 4. A run is cut to the room left, so with 5 pixels to go a run of 12 adds 5 and the
    // size comes out exactly w × h.
    const unsigned style = rng() % 3;
    while (out.size() < static_cast<std::size_t>(w) * h) {
        const auto v = static_cast<std::uint8_t>(rng() % static_cast<unsigned>(colours));
        const std::size_t run = style == 0 ? 1 : style == 1 ? 1 + rng() % 40 : 1 + rng() % 4;
        out.insert(out.end(), std::min(run, static_cast<std::size_t>(w) * h - out.size()), v);
    }
    return out;
}

// A random file of up to four frames. With `beyond_canvas`, frames after the first may reach
// past the screen's right and bottom edges, or start beyond them.
testgif::Gif random_gif(std::mt19937& rng, bool beyond_canvas) {
    // 3 is the one count that is not a power of two. A stored palette's size is one, so such a
    // file holds more entries than its indices use.
    const int colour_counts[] = {2, 3, 4, 8, 16, 32, 64, 128, 256};
    testgif::Gif g;
    g.width = 1 + static_cast<int>(rng() % 300);
    g.height = 1 + static_cast<int>(rng() % 200);
    const int colours = colour_counts[rng() % std::size(colour_counts)];
    g.global_palette = testgif::palette(colours);
    const int frame_count = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < frame_count; ++i) {
        testgif::Frame f;
        // The first frame stays inside the screen because the canvas grows to hold it. If it
        // reached past the edge, the canvas would no longer be g.width × g.height, the size the
        // clipping test computes with.
        if (beyond_canvas && i > 0) {
            f.width = 1 + static_cast<int>(rng() % static_cast<unsigned>(2 * g.width + 20));
            f.height = 1 + static_cast<int>(rng() % static_cast<unsigned>(2 * g.height + 20));
            // The start may lie at the edge or one past it: on a canvas 100 wide, left is 0 to 101
            // and the width 1 to 220. From 100 on, nothing of the frame is visible.
            f.left = static_cast<int>(rng() % static_cast<unsigned>(g.width + 2));
            f.top = static_cast<int>(rng() % static_cast<unsigned>(g.height + 2));
        } else {
            f.width = 1 + static_cast<int>(rng() % static_cast<unsigned>(g.width));
            f.height = 1 + static_cast<int>(rng() % static_cast<unsigned>(g.height));
            // The + 1 lets the frame touch the right edge and keeps the modulus above zero when
            // the frame is as wide as the canvas. For widths of 100 and 30, left is 0 to 70.
            f.left = static_cast<int>(rng() % static_cast<unsigned>(g.width - f.width + 1));
            f.top = static_cast<int>(rng() % static_cast<unsigned>(g.height - f.height + 1));
        }
        // The indices are drawn below the size of the palette the frame really uses, so a local
        // palette has to be chosen before the picture is made.
        int frame_colours = colours;
        if (rng() % 4 == 0) {
            frame_colours = colour_counts[rng() % std::size(colour_counts)];
            f.local_palette = testgif::palette(frame_colours);
        }
        f.indices = picture(f.width, f.height, frame_colours, rng);
        f.interlaced = rng() % 3 == 0;
        f.compress = rng() % 5 != 0;
        f.defer_clear = f.compress && rng() % 3 == 0;
        g.frames.push_back(std::move(f));
    }
    return g;
}

// The part of a row-major w × h picture inside the first `width` columns and `height` rows.
std::vector<std::uint8_t> crop(const std::vector<std::uint8_t>& indices, int w, int width,
                               int height) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < height; ++y) {
        // `w` is the length of a stored row and `width` the part kept, which must not exceed it.
        // With w = 5, width = 3 and height = 2, this takes positions 0 to 2 and 5 to 7. A width or
        // height of zero gives an empty result.
        const auto row = indices.begin() + static_cast<std::ptrdiff_t>(y) * w;
        out.insert(out.end(), row, row + width);
    }
    return out;
}

TEST(GifGiflibDiff, IndicesEqualGiflibsForEveryFrame) {
    // The fixed seed makes every run produce the same files. They all share this generator, so one
    // draw more or less in random_gif changes each file after it.
    std::mt19937 rng(20261216);
    for (int file = 0; file < 60; ++file) {
        SCOPED_TRACE(file);
        const testgif::Gif g = random_gif(rng, false);
        const auto bytes = testgif::encode(g);
        const auto theirs = giflib_frames(bytes);
        const auto ours = enginetest::decode_all(bytes);
        ASSERT_EQ(ours.status, gif::Status::ok) << ours.message;
        ASSERT_EQ(ours.frames.size(), theirs.size());
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            EXPECT_EQ(enginetest::indices_of(ours.frames[i]), theirs[i]) << "frame " << i;
            // Comparing with the source as well catches a mistake in the writer that both decoders
            // would read alike.
            EXPECT_EQ(enginetest::indices_of(ours.frames[i]), g.frames[i].indices) << "frame " << i;
        }
    }
}

// Frames reaching past the canvas keep the part inside it: giflib's indices, cropped. The rest
// of their data is decoded (the file is still read as clean) and dropped.
TEST(GifGiflibDiff, ClippedFramesKeepGiflibsIndicesInsideTheCanvas) {
    std::mt19937 rng(20261217);
    int clipped = 0;
    for (int file = 0; file < 80; ++file) {
        SCOPED_TRACE(file);
        const testgif::Gif g = random_gif(rng, true);
        const auto bytes = testgif::encode(g);
        const auto theirs = giflib_frames(bytes);
        const auto ours = enginetest::decode_all(bytes);
        ASSERT_EQ(ours.status, gif::Status::ok) << ours.message;
        ASSERT_EQ(ours.frames.size(), theirs.size());
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            SCOPED_TRACE(i);
            const testgif::Frame& f = g.frames[i];
            const gif::Frame& frame = ours.frames[i];
            // A canvas of 100 and a frame 50 wide at left 80 leave 20 columns. At left 101 the
            // difference is -1, which the clamp turns into 0.
            const int width = std::clamp(g.width - f.left, 0, f.width);
            const int height = std::clamp(g.height - f.top, 0, f.height);
            ASSERT_EQ(frame.info.width, width);
            ASSERT_EQ(frame.info.height, height);
            ASSERT_EQ(frame.info.stored_width, f.width);
            ASSERT_EQ(frame.info.stored_height, f.height);
            // The count covers the stored pixels, including those dropped outside the canvas, so
            // it shows that the data was read to its end.
            EXPECT_EQ(frame.pixels_decoded, std::uint64_t(f.width) * std::uint64_t(f.height));
            EXPECT_EQ(enginetest::indices_of(frame), crop(theirs[i], f.width, width, height));
            clipped += frame.info.clipped() ? 1 : 0;
        }
    }
    EXPECT_GT(clipped, 40); // the clipping decoder really ran, interlaced or not
}

} // namespace
