// Frames exported as WebP and GIF, read back (WebP with libwebp's animation decoder, GIF with our
// engine): the same canvases pixel for pixel, the same played delays, the same loop rule; and
// what a format cannot hold is refused with the frame named and nothing written.
#include "platform/export/animation_export.h"

#include "gif/gif.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <webp/demux.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using zoetrel::AlphaForm;
using zoetrel::ExportErrorKind;
using zoetrel::ExportFormat;

constexpr int width = 20;
constexpr int height = 14;
// Bytes, not pixels: 23 words make 92, of which a row uses the first 80. The three spare words let
// the tests catch an exporter that takes rows as packed.
constexpr std::size_t stride = (width + 3) * 4; // rows with room after them, as a QImage's

struct Frame {
    std::vector<std::uint32_t> pixels; ///< width × height, packed
    std::uint32_t delay_ms = 100;
};

// What a file holds, as its reader plays it.
struct Animation {
    // One full canvas for each frame, in playing order and parallel to delays_ms. Transparent
    // pixels are compared as plain 0.
    std::vector<std::vector<std::uint32_t>> canvases;
    std::vector<std::uint32_t> delays_ms; ///< as played
    std::uint32_t plays = 1;              ///< 0: forever
};

// Calls `pixel` row by row, so (x, y) lands at index y * width + x. The other builders and
// export_frames count on that order.
Frame make_frame(std::uint32_t delay_ms, const std::function<std::uint32_t(int, int)>& pixel) {
    Frame frame;
    frame.delay_ms = delay_ms;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            frame.pixels.push_back(pixel(x, y));
        }
    }
    return frame;
}

Frame solid(std::uint32_t colour, std::uint32_t delay_ms = 100) {
    return make_frame(delay_ms, [=](int, int) { return colour; });
}

// Stripes of opaque colours, different for each `seed`.
Frame stripes(std::uint32_t seed, std::uint32_t delay_ms = 100) {
    // The blocks are 3 by 2 pixels, so a frame has at most 49 colours and fits a GIF palette. The
    // mask keeps the sum out of the alpha byte: seed 5 gives 0xff031713 at the top left.
    return make_frame(delay_ms, [=](int x, int y) {
        return 0xff000000u |
               ((seed * 40503u + std::uint32_t(x / 3) * 977u + std::uint32_t(y / 2) * 3361u) &
                0xffffffu);
    });
}

// A frame with a transparent hole where the frame before was opaque.
Frame holed(std::uint32_t colour, std::uint32_t delay_ms = 100) {
    // The hole is 4 by 3 pixels, columns 3 to 6 and rows 2 to 4. After an opaque frame, a reader
    // shows it only if the old pixels there are cleared, not merely left undrawn.
    return make_frame(
        delay_ms, [=](int x, int y) { return x >= 3 && x < 7 && y >= 2 && y < 5 ? 0u : colour; });
}

// `count` opaque colours (at most width × height - `transparent`) after `transparent`
// transparent pixels.
Frame many_colours(std::uint32_t count, std::uint32_t transparent = 0,
                   std::uint32_t delay_ms = 100) {
    return make_frame(delay_ms, [=](int x, int y) {
        const auto i = std::uint32_t(y * width + x);
        if (i < transparent) {
            return 0u;
        }
        // Colours repeat once `count` is used up: with 256 and no transparent pixels, the last 24
        // of the 280 pixels reuse k = 0 to 23. Shifting k by 8 keeps each colour distinct, as k =
        // 256 simply carries into the red byte.
        const std::uint32_t k = (i - transparent) % count;
        return 0xff000000u | k << 8 | (k * 7 & 0xff);
    });
}

// Straight colours with every alpha from 0 to 255 along the frame (transparent ones with
// colour bits left in, which mean nothing).
Frame partly_transparent(std::uint32_t delay_ms = 100) {
    return make_frame(delay_ms, [=](int x, int y) {
        const auto i = std::uint32_t(y * width + x);
        // Dividing by 279, the last index, makes the first pixel 0 and the last 255. The step is
        // below one, so no alpha is skipped. Pixel 1 still has alpha 0 but colour bits 0x255bfc.
        const std::uint32_t alpha = i * 255 / (width * height - 1);
        return alpha << 24 | (i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (255 - i * 3 % 256);
    });
}

// libwebp's premultiplication (MODE_bgrA), which a WebP source's canvas holds.
std::uint32_t premultiplied(std::uint32_t pixel) {
    const std::uint32_t alpha = pixel >> 24;
    const auto channel = [&](int shift) {
        // Multiplying by 32897 and shifting by 23 divides by 255 and rounds down: channel 200 at
        // alpha 128 gives 100. The largest product, 255 * 255 * 32897, still fits 32 bits. The
        // result must match libwebp's to the bit, since canvases are compared exactly.
        return ((pixel >> shift & 0xff) * alpha * 32897u) >> 23 << shift;
    };
    return alpha << 24 | channel(16) | channel(8) | channel(0);
}

// A fully transparent pixel has no colour.
std::uint32_t normalised(std::uint32_t pixel) {
    return pixel >> 24 == 0 ? 0 : pixel;
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which the readers then report as a
    // failure to decode.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Animation read_webp(const std::filesystem::path& file, AlphaForm alpha) {
    const std::vector<std::uint8_t> bytes = read_bytes(file);
    // WebPData only points at the bytes, so `bytes` has to outlive the decoder.
    const WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    // The colour mode follows the form the frames were exported in, so the canvas can be compared
    // without converting back. Read as little-endian words, the bytes B, G, R, A give 0xAARRGGBB,
    // the packing used by the frame builders.
    options.color_mode = alpha == AlphaForm::premultiplied ? MODE_bgrA : MODE_BGRA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    Animation result;
    if (decoder == nullptr) {
        ADD_FAILURE() << "libwebp cannot read " << file;
        // The empty result also fails the caller's check on the number of frames, so nothing is
        // indexed.
        return result;
    }
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    EXPECT_EQ(info.canvas_width, std::uint32_t(width));
    EXPECT_EQ(info.canvas_height, std::uint32_t(height));
    result.plays = info.loop_count;
    int before = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        std::uint8_t* pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
            ADD_FAILURE() << "frame " << result.canvases.size() + 1 << " does not decode";
            break;
        }
        const auto* words = reinterpret_cast<const std::uint32_t*>(pixels);
        // The decoder owns `pixels` and reuses it for the next frame, hence the copy.
        std::vector<std::uint32_t> canvas(words, words + width * height);
        for (std::uint32_t& pixel : canvas) {
            pixel = normalised(pixel);
        }
        result.canvases.push_back(std::move(canvas));
        // libwebp reports when a frame ends, counted from the start of the animation, so a
        // duration is the difference of two stamps: 40, 90 and 150 give 40, 50 and 60 ms.
        const auto duration = std::uint32_t(timestamp - before);
        result.delays_ms.push_back(duration <= 10 ? 100 : duration); // as browsers play it
        before = timestamp;
    }
    WebPAnimDecoderDelete(decoder);
    return result;
}

Animation read_gif(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = read_bytes(file);
    gif::Decoder decoder(bytes);
    Animation result;
    if (gif::is_error(decoder.open())) {
        ADD_FAILURE() << "the engine cannot read " << file << ": " << decoder.message();
        return result;
    }
    EXPECT_EQ(decoder.screen().canvas_width, std::uint32_t(width));
    EXPECT_EQ(decoder.screen().canvas_height, std::uint32_t(height));
    gif::Compositor canvas;
    EXPECT_EQ(canvas.reset(width, height), gif::Status::ok);
    gif::Frame frame;
    // The loop ends both at the end of the file and on an error; the status checked after it tells
    // the two apart.
    while (decoder.next_frame(frame)) {
        canvas.apply(frame);
        // Each frame is drawn over what the earlier ones left on the same canvas, so the whole
        // canvas is copied out before the next one changes it. Pixels are not normalised here:
        // transparent ones have to come out of the compositor as 0.
        result.canvases.emplace_back(canvas.pixels(), canvas.pixels() + width * height);
        result.delays_ms.push_back(frame.info.delay_ms);
    }
    EXPECT_EQ(decoder.status(), gif::Status::ok) << decoder.message();
    result.plays = decoder.loop_rule().plays;
    return result;
}

// Exports `frames` laid out with room after each row, as `alpha` says they hold transparency.
zoetrel::ExportError export_frames(const std::filesystem::path& file, ExportFormat format,
                                   const std::vector<Frame>& frames, AlphaForm alpha,
                                   std::uint32_t plays, zoetrel::ExportProgress progress = {}) {
    zoetrel::ExportSettings settings;
    settings.format = format;
    settings.width = width;
    settings.height = height;
    settings.alpha = alpha;
    settings.plays = plays;
    settings.frameCount = frames.size();
    zoetrel::AnimationExporter exporter(settings, std::move(progress));
    // The filler shows up as wrong pixels if the exporter reads past a row's 20 pixels. One buffer
    // serves all frames, so Add has to take what it needs before it returns.
    std::vector<std::uint32_t> rows(stride / 4 * height, 0xdeadbeef);
    for (const Frame& frame : frames) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t pixel = frame.pixels[std::size_t(y * width + x)];
                // The stride is in bytes and the index in words: row 2 starts at 2 * 92 / 4 = 46.
                rows[std::size_t(y) * stride / 4 + std::size_t(x)] =
                    alpha == AlphaForm::premultiplied ? premultiplied(pixel) : pixel;
            }
        }
        // The first refusal ends the export without calling Finish, the only call here that is
        // given the file's path.
        if (zoetrel::ExportError error = exporter.Add({rows.data(), stride, frame.delay_ms})) {
            return error;
        }
    }
    return exporter.Finish(file);
}

// The delay a reader plays after an export in `format` of a frame played for `delay_ms`.
std::uint32_t delay_after(ExportFormat format, std::uint32_t delay_ms) {
    if (format == ExportFormat::gif) {
        return gif::played_delay_ms(zoetrel::GifDelayCs(delay_ms));
    }
    // The reader plays 10 ms or less as 100, so short WebP delays are expected to be raised to 11:
    // 1 and 10 become 11, while 14 stays.
    return std::max(delay_ms, 11u);
}

struct Case {
    const char* name;
    std::vector<Frame> frames;
    AlphaForm alpha = AlphaForm::straight;
    std::uint32_t plays = 0;
    /// What a GIF export says: none, or a kind and the frame it names.
    ExportErrorKind gif_error = ExportErrorKind::none;
    // Counted from 1, as in the message to the user; 0 when no error is expected. WebP runs ignore
    // both error fields and must succeed.
    std::size_t gif_error_frame = 0;
};

std::vector<Case> cases() {
    return {
        {"opaque frames, delays that a GIF keeps exactly, forever",
         {stripes(1, 20), stripes(2, 100), stripes(3, 30), stripes(4, 65530)}},
        {"transparent pixels where the frame before was opaque, three plays",
         {solid(0xff336699, 40), holed(0xffcc0000, 50), solid(0, 60), holed(0xff00ff00, 70)},
         AlphaForm::straight,
         3},
        {"repeated frames, the last one too, once",
         {stripes(5, 50), stripes(5, 60), stripes(5, 70), holed(0xff0000ff, 80),
          holed(0xff0000ff, 90), solid(0, 100), holed(0xff0000ff, 110), holed(0xff0000ff, 120)},
         AlphaForm::straight,
         1},
        {"one frame", {holed(0xff123456, 250)}, AlphaForm::straight, 3},
        {"one frame repeated", {stripes(6, 30), stripes(6, 40)}, AlphaForm::straight, 2},
        {"short and uneven delays: GIF keeps hundredths, from 20 ms",
         {stripes(1, 1), stripes(2, 10), stripes(3, 14), stripes(4, 15), stripes(5, 24),
          stripes(6, 25), stripes(7, 33), stripes(8, 1000000)}},
        {"256 colours, then 255 and transparency, then 257 colours",
         {many_colours(256, 0, 40), many_colours(255, 3, 50), many_colours(257, 0, 60)},
         AlphaForm::straight,
         0,
         ExportErrorKind::tooManyColours,
         3},
        {"partly transparent, straight",
         {solid(0xff000000), partly_transparent()},
         AlphaForm::straight,
         0,
         ExportErrorKind::partlyTransparent,
         2},
        {"partly transparent, premultiplied",
         {partly_transparent(), holed(0xffffffff)},
         AlphaForm::premultiplied,
         0,
         ExportErrorKind::partlyTransparent,
         1},
    };
}

class ExportRoundTrip : public testing::TestWithParam<ExportFormat> {};

TEST_P(ExportRoundTrip, ReadsBackTheSameFramesTimesAndLoopRule) {
    const ExportFormat format = GetParam();
    const testsupport::TempFolder folder;
    for (const Case& test : cases()) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path file = folder / "out";
        // All cases share one path, so a file left by the case before would make the check that
        // nothing was written fail.
        std::filesystem::remove(file);
        const zoetrel::ExportError error =
            export_frames(file, format, test.frames, test.alpha, test.plays);
        if (format == ExportFormat::gif && test.gif_error != ExportErrorKind::none) {
            EXPECT_EQ(error.kind, test.gif_error) << zoetrel::ExportErrorSentence(error);
            EXPECT_EQ(error.frame, test.gif_error_frame);
            EXPECT_FALSE(std::filesystem::exists(file));
            continue;
        }
        ASSERT_FALSE(error) << zoetrel::ExportErrorSentence(error);
        const Animation read =
            format == ExportFormat::gif ? read_gif(file) : read_webp(file, test.alpha);
        // Checked first and fatally, because the loop below indexes the read canvases and delays
        // by the exported frame count. Repeated frames must therefore come back as frames of their
        // own, not merged.
        ASSERT_EQ(read.canvases.size(), test.frames.size());
        for (std::size_t i = 0; i < test.frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            std::vector<std::uint32_t> expected = test.frames[i].pixels;
            for (std::uint32_t& pixel : expected) {
                // The same steps the pixels went through: premultiplied on export where the case
                // asks for it, then transparent ones cleared as in read_webp.
                pixel = normalised(test.alpha == AlphaForm::premultiplied ? premultiplied(pixel)
                                                                          : pixel);
            }
            EXPECT_EQ(read.canvases[i], expected);
            // libwebp's muxer writes a lone frame as a still picture, with no time of its own.
            if (format == ExportFormat::gif || test.frames.size() > 1) {
                EXPECT_EQ(read.delays_ms[i], delay_after(format, test.frames[i].delay_ms));
            }
        }
        if (format == ExportFormat::gif || test.frames.size() > 1) {
            EXPECT_EQ(read.plays, test.plays);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportRoundTrip,
                         testing::Values(ExportFormat::webp, ExportFormat::gif),
                         [](const auto& info) {
                             // GoogleTest puts this at the end of the test's name, where only
                             // letters, digits and underscores are allowed.
                             return info.param == ExportFormat::gif ? "Gif" : "WebP";
                         });

// What the delays become: exact wherever the format can say it.
TEST(GifDelays, HundredthsAsNearAsTheFormatPlays) {
    struct Row {
        std::uint32_t played_ms;
        std::uint16_t stored_cs;
    };
    // Halves round up (25 ms gives 3, 35 gives 4), anything shorter is raised to 2, and the 16-bit
    // field caps the rest at 65535.
    for (const Row row :
         {Row{20, 2}, Row{100, 10}, Row{30, 3}, Row{0, 2}, Row{10, 2}, Row{14, 2}, Row{25, 3},
          Row{33, 3}, Row{35, 4}, Row{655350, 65535}, Row{1000000, 65535}}) {
        EXPECT_EQ(zoetrel::GifDelayCs(row.played_ms), row.stored_cs) << row.played_ms;
    }
}

TEST(ExportFailures, NothingIsWrittenAndTheFileStaysAsItWas) {
    const testsupport::TempFolder folder;
    const std::filesystem::path file = folder / "kept.gif";
    // The temporary stream closes at the end of the statement, so the old content is on disk
    // before the first export.
    std::ofstream(file) << "old";
    // Frame 2 fills the palette exactly and passes; frame 3 adds one transparent pixel to 256
    // colours and is the one refused. WebP can hold all four, so the later exports fail only for
    // the reason being tested.
    const std::vector<Frame> frames = {stripes(1), many_colours(256), many_colours(256, 1),
                                       stripes(2)};

    zoetrel::ExportError error =
        export_frames(file, ExportFormat::gif, frames, AlphaForm::straight, 0);
    EXPECT_EQ(error.kind, ExportErrorKind::tooManyColours);
    EXPECT_EQ(error.frame, 3u);
    EXPECT_EQ(zoetrel::ExportErrorSentence(error),
              "frame 3 has more than 256 colours, which a GIF frame cannot hold (transparency "
              "counts as one)");

    // Cancelled at the second frame, or once every frame is done, before the file is written.
    for (const std::size_t stop_at : {std::size_t{2}, frames.size()}) {
        std::vector<std::size_t> told;
        error = export_frames(file, ExportFormat::webp, frames, AlphaForm::straight, 0,
                              [&](std::size_t done, std::size_t total) {
                                  EXPECT_EQ(total, frames.size());
                                  told.push_back(done);
                                  return done < stop_at;
                              });
        EXPECT_EQ(error.kind, ExportErrorKind::cancelled);
        // The last call told is the one that returned false: progress is not reported again after
        // a cancel.
        EXPECT_EQ(told.back(), stop_at);
    }

    // The system's reason when the file cannot be made.
    error = export_frames(folder / "missing" / "out.webp", ExportFormat::webp, frames,
                          AlphaForm::straight, 0);
    EXPECT_EQ(error.kind, ExportErrorKind::cannotWrite);
    EXPECT_EQ(zoetrel::ExportErrorSentence(error),
              "the file cannot be written: no such file or directory");

    EXPECT_EQ(read_bytes(file), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // Only kept.gif may remain, so a temporary file left behind by a failed export is caught as
    // well.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

} // namespace
