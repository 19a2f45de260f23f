// The benchmark's frames as animated PNG and AVIF files.
#include "sample_animations.h"

#include "gif_writer.h"
#include "sample_gifs.h"

#include <fstream>
#include <string>
#include <zlib.h>
#ifdef ZOETREL_BENCH_AVIF
#include <avif/avif.h>
#endif

namespace benchanim {

// Draws the same moving shapes for both formats, frame by frame, from a rectangle and a block of
// palette indices. The PNG writer deflates the indices of the changed rectangle and puts the
// chunks together by hand, while the AVIF writer converts whole canvases and leaves the container
// to libavif. The canvas keeps its pixels between frames, so it must be drawn from frame 0
// upwards, frame 0 being the one that covers it completely. Without ZOETREL_BENCH_AVIF the AVIF
// functions just report false.
Region RegionOf(int width, int height, int k, bool smallRegions) {
    if (!smallRegions || k == 0)
        return {0, 0, width, height};
    const int w = width / 10, h = height / 10;
    // The box moves 13 right and 7 down per frame and wraps early enough to stay inside the
    // canvas. At 480x270 it is 48x27, and frame 40 lies at 520 % 432 = 88, 280 % 243 = 37.
    return {(k * 13) % (width - w), (k * 7) % (height - h), w, h};
}

MovingShapesCanvas::MovingShapesCanvas(int width, int height, bool smallRegions)
    : width_(width), height_(height), smallRegions_(smallRegions), palette_(testgif::palette(256)),
      canvas_(std::size_t(width) * std::size_t(height)) {}

// The result refers to the object's own canvas, so the next call changes it. Pixels outside the
// region keep what earlier frames drew.
const std::vector<std::uint32_t>& MovingShapesCanvas::Draw(int k) {
    const Region r = RegionOf(width_, height_, k, smallRegions_);
    const std::vector<std::uint8_t> indices = benchgif::MovingShapes(r.width, r.height, k);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            canvas_[std::size_t(r.top + y) * std::size_t(width_) + std::size_t(r.left + x)] =
                0xff000000u | palette_[indices[std::size_t(y) * std::size_t(r.width) + x]];
    return canvas_;
}

namespace {

// Most significant byte first, as PNG stores its numbers; the cast keeps the low eight bits of
// each shift.
void Put32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char(value >> shift));
}

void Put16(std::string& out, std::uint16_t value) {
    out.push_back(char(value >> 8));
    out.push_back(char(value));
}

void WriteChunk(std::ofstream& file, const char* type, const std::string& data) {
    std::string chunk;
    Put32(chunk, std::uint32_t(data.size()));
    chunk.append(type, 4);
    chunk += data;
    const auto* bytes = reinterpret_cast<const Bytef*>(chunk.data());
    // The checksum covers the type and the data but not the length, hence the four bytes skipped
    // at the front.
    Put32(chunk, std::uint32_t(crc32(crc32(0, nullptr, 0), bytes + 4, uInt(chunk.size() - 4))));
    file.write(chunk.data(), std::streamsize(chunk.size()));
}

// The region's rows, each with filter byte 0 (the indices are noise that filters do not help).
std::string Deflated(const Region& r, const std::vector<std::uint8_t>& indices) {
    std::string raw;
    raw.reserve(std::size_t(r.height) * std::size_t(r.width + 1));
    for (int y = 0; y < r.height; ++y) {
        raw.push_back(0);
        raw.append(reinterpret_cast<const char*>(indices.data()) + std::size_t(y) * r.width,
                   std::size_t(r.width));
    }
    // compressBound gives the largest size the result can need. compress2 then replaces size with
    // the bytes really written, and the string is cut to that. An empty string means failure, as a
    // finished zlib stream is never empty.
    uLongf size = compressBound(uLong(raw.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

} // namespace

bool WriteMovingShapesApng(const std::filesystem::path& path, int width, int height, int frames,
                           int delayCs, bool smallRegions) {
    std::ofstream file(path, std::ios::binary);
    file.write("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    Put32(header, std::uint32_t(width));
    Put32(header, std::uint32_t(height));
    // The length is given because the string would otherwise end at the first zero byte.
    header += std::string("\x08\x03\x00\x00\x00", 5); // 8 bits, palette, not interlaced
    WriteChunk(file, "IHDR", header);
    std::string control;
    Put32(control, std::uint32_t(frames));
    Put32(control, 0); // forever
    WriteChunk(file, "acTL", control);
    std::string plte;
    for (const std::uint32_t colour : testgif::palette(256))
        plte += {char(colour >> 16), char(colour >> 8), char(colour)};
    WriteChunk(file, "PLTE", plte);
    // One count runs through both fcTL and fdAT chunks. Frame 0 uses 0 for its fcTL, as IDAT
    // carries no number; frame 1 uses 1 and 2, frame 2 uses 3 and 4.
    std::uint32_t sequence = 0;
    for (int k = 0; k < frames; ++k) {
        const Region r = RegionOf(width, height, k, smallRegions);
        std::string frameControl;
        Put32(frameControl, sequence++);
        Put32(frameControl, std::uint32_t(r.width));
        Put32(frameControl, std::uint32_t(r.height));
        Put32(frameControl, std::uint32_t(r.left));
        Put32(frameControl, std::uint32_t(r.top));
        // The delay is a fraction of a second, delayCs over 100, so hundredths go in unchanged.
        Put16(frameControl, std::uint16_t(delayCs));
        Put16(frameControl, 100);
        frameControl += std::string("\x00\x00", 2); // dispose none, blend source
        WriteChunk(file, "fcTL", frameControl);
        const std::string data = Deflated(r, benchgif::MovingShapes(r.width, r.height, k));
        // Leaves an unfinished file behind; RunParent removes it when it gets false.
        if (data.empty())
            return false;
        if (k == 0) {
            WriteChunk(file, "IDAT", data); // the default image is the first frame
            continue;
        }
        std::string frameData;
        Put32(frameData, sequence++);
        WriteChunk(file, "fdAT", frameData + data);
    }
    WriteChunk(file, "IEND", {});
    return file.good();
}

#ifdef ZOETREL_BENCH_AVIF

bool CanWriteAvif() {
    return true;
}

bool WriteMovingShapesAvif(const std::filesystem::path& path, int width, int height, int frames,
                           int delayCs, bool smallRegions) {
    avifEncoder* encoder = avifEncoderCreate();
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    encoder->speed = AVIF_SPEED_FASTEST;
    encoder->maxThreads = 2;
    encoder->minQuantizer = encoder->maxQuantizer = 20;
    // Ticks per second, which makes delayCs directly the duration of a frame.
    encoder->timescale = 100;
    encoder->keyframeInterval = 25;
    MovingShapesCanvas canvas(width, height, smallRegions);
    bool ok = true;
    for (int k = 0; k < frames && ok; ++k) {
        avifImage* image = avifImageCreate(std::uint32_t(width), std::uint32_t(height), 8,
                                           AVIF_PIXEL_FORMAT_YUV420);
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image);
        rgb.format = AVIF_RGB_FORMAT_BGRA; // 0xAARRGGBB words on little-endian machines
        rgb.depth = 8;
        rgb.ignoreAlpha = AVIF_TRUE; // opaque: no alpha plane
        // The pixels field is not const, but the conversion to YUV only reads from it, so the
        // canvas stays intact for the next frame.
        rgb.pixels =
            reinterpret_cast<std::uint8_t*>(const_cast<std::uint32_t*>(canvas.Draw(k).data()));
        rgb.rowBytes = std::uint32_t(width) * 4;
        ok = avifImageRGBToYUV(image, &rgb) == AVIF_RESULT_OK &&
             avifEncoderAddImage(encoder, image, std::uint64_t(delayCs),
                                 AVIF_ADD_IMAGE_FLAG_NONE) == AVIF_RESULT_OK;
        // Released on failure as well, since the loop condition is checked only after this.
        avifImageDestroy(image);
    }
    avifRWData output = AVIF_DATA_EMPTY;
    ok = ok && avifEncoderFinish(encoder, &output) == AVIF_RESULT_OK;
    // The file is opened only after encoding has succeeded, so a failed encode creates none.
    if (ok) {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(output.data), std::streamsize(output.size));
        ok = file.good();
    }
    avifRWDataFree(&output);
    avifEncoderDestroy(encoder);
    return ok;
}

#else

bool CanWriteAvif() {
    return false;
}

// False makes RunParent print that this build cannot write the file and go on to the next one.
bool WriteMovingShapesAvif(const std::filesystem::path&, int, int, int, int, bool) {
    return false;
}

#endif

} // namespace benchanim
