// Decode-and-composite loops for our engine and each peer, as a viewer would drive them.
#include "runners.h"

#include "gif/frame_reader.h"
#include "gif/gif.h"
#include "giflib_memory.h"
#include "platform/frames/inspect.h"

// GLib headers name a member "signals", which Qt defines as a keyword: they come first.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>

namespace bench {
namespace {

// Whether the time budget of a run is spent.
class Budget {
public:
    // The clock starts with the object, so whatever a decoder does to open the file counts against
    // the budget as well.
    explicit Budget(double seconds) : seconds_(seconds), start_(std::chrono::steady_clock::now()) {}
    bool spent() const {
        // A limit of 0 or less never runs out. The peers ask between frames, so a frame under way
        // is finished first.
        return seconds_ > 0 &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() >
                   seconds_;
    }

private:
    double seconds_;
    std::chrono::steady_clock::time_point start_;
};

const std::vector<std::uint8_t> tiny_gif{'G', 'I', 'F', '8', '9', 'a', 1,   0,    1,    0, 0x80, 0,
                                         0,   0,   0,   0,   255, 255, 255, 0x2c, 0,    0, 0,    0,
                                         1,   0,   1,   0,   0,   2,   2,   0x44, 0x01, 0, 0x3b};

// The same pass as `gifinfo --time`: with `threads` above 1, frames decode on that many workers
// while this thread composites them in order.
RunResult run_ours(const std::vector<std::uint8_t>& bytes, unsigned threads, const Budget& budget) {
    RunResult result;
    // Called with each composited frame. Its result carries the budget: false once the time is
    // spent.
    const auto checksum = [&](std::uint32_t index, const frames::FrameSummary&,
                              const gif::Compositor& canvas) {
        const std::uint64_t size = std::uint64_t{canvas.width()} * canvas.height();
        // index + 1 picks the same pixel as the frame counts of the other loops, which are raised
        // before use. On a 64x36 canvas frame 0 reads 7919 % 2304 = 1007, which is row 15, column
        // 47.
        result.checksum += canvas.pixels()[((index + 1) * std::uint64_t{7919}) % size];
        return !budget.spent();
    };
    const frames::Inspection inspection =
        frames::inspect(bytes, gif::Limits{}, true, checksum, threads);
    result.frames = inspection.frames.size();
    result.canvas_pixels = inspection.composited_pixels;
    // Both are needed: a file that never opened has no frames to judge, and one that opened may
    // still end in an error.
    result.ok = inspection.opened && !gif::is_error(inspection.status);
    return result;
}

// giflib streaming line by line, with the smallest compositor that follows the same rules.
RunResult run_giflib(const std::vector<std::uint8_t>& bytes, const Budget& budget) {
    RunResult result;
    testgif::MemoryReader reader{&bytes};
    int error = 0;
    GifFileType* file = testgif::giflib_open(reader, &error);
    if (file == nullptr) {
        result.ok = false;
        return result;
    }
    const int cw = file->SWidth, ch = file->SHeight;
    const std::uint64_t canvas_size = std::uint64_t(cw) * ch;
    std::vector<std::uint32_t> canvas(canvas_size, 0), saved;
    std::vector<GifByteType> line;
    // Holds the graphics control values for the next image: no disposal and no transparent colour
    // (-1) until an extension sets them.
    GraphicsControlBlock control{0, false, 0, -1};
    int prev_disposal = 0, px = 0, py = 0, pw = 0, ph = 0;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    // The first frame is decoded whatever the budget, so there is a rate to report even for a very
    // slow set.
    while ((result.frames == 0 || !budget.spent()) && DGifGetRecordType(file, &type) == GIF_OK &&
           type != TERMINATE_RECORD_TYPE) {
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(file, &code, &block) != GIF_OK) {
                break;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
                // giflib puts the block's length in its first byte, and the data follows from the
                // second.
                DGifExtensionToGCB(block[0], block + 1, &control);
            }
            // The loop needs no body: it reads the extension's remaining blocks until giflib gives
            // a null one. Left unread, they would be taken for the next record.
            while (block != nullptr && DGifGetExtensionNext(file, &block) == GIF_OK) {
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(file) != GIF_OK) {
            break;
        }
        // Dispose of the previous frame.
        for (int y = py; y < py + ph; ++y) {
            std::uint32_t* row = canvas.data() + std::size_t(y) * cw + px;
            if (prev_disposal == DISPOSE_BACKGROUND) {
                std::fill_n(row, pw, 0u);
            } else if (prev_disposal == DISPOSE_PREVIOUS) {
                // The saved pixels are packed at the frame's own width, hence pw as the row step
                // here and cw on the canvas.
                std::copy_n(saved.data() + std::size_t(y - py) * pw, pw, row);
            }
        }
        const GifImageDesc& d = file->Image;
        const int left = std::min(d.Left, cw), top = std::min(d.Top, ch);
        // Cuts the frame to the canvas: with cw = 100, Left 90 and Width 30 leave w = 10. With
        // Left 150, left becomes 100 and w 0, so nothing is drawn.
        const int w = std::max(0, std::min(d.Left + d.Width, cw) - left);
        const int h = std::max(0, std::min(d.Top + d.Height, ch) - top);
        // Has to come after the previous frame's disposal and before the drawing, since this is
        // the picture to bring back later.
        if (control.DisposalMode == DISPOSE_PREVIOUS) {
            saved.resize(std::size_t(w) * h);
            for (int y = 0; y < h; ++y) {
                std::copy_n(canvas.data() + std::size_t(top + y) * cw + left, w,
                            saved.data() + std::size_t(y) * w);
            }
        }
        // Indices beyond the end of the colour map stay 0 and so draw nothing, like the
        // transparent one.
        std::array<std::uint32_t, 256> colours{};
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : file->SColorMap;
        for (int i = 0; map != nullptr && i < map->ColorCount && i < 256; ++i) {
            const GifColorType c = map->Colors[i];
            // The full alpha makes even black differ from 0, which leaves 0 free to mean "keep the
            // pixel below".
            colours[std::size_t(i)] =
                0xff000000u | (std::uint32_t(c.Red) << 16) | (std::uint32_t(c.Green) << 8) | c.Blue;
        }
        if (control.TransparentColor >= 0 && control.TransparentColor < 256) {
            colours[std::size_t(control.TransparentColor)] = 0;
        }
        // As wide as the stored line, not the clipped part, because giflib writes d.Width indices
        // into it.
        line.resize(std::size_t(d.Width));
        for (int stored = 0; stored < d.Height; ++stored) {
            int y = stored;
            if (d.Interlace) {
                const int p1 = (d.Height + 7) / 8, p2 = (d.Height + 3) / 8, p3 = (d.Height + 1) / 4;
                y = stored < p1             ? stored * 8
                    : stored < p1 + p2      ? 4 + (stored - p1) * 8
                    : stored < p1 + p2 + p3 ? 2 + (stored - p1 - p2) * 4
                                            : 1 + (stored - p1 - p2 - p3) * 2;
            }
            // A failure leaves only the loop over lines. The frame is still counted with the lines
            // it got, but the run is marked as failed.
            if (DGifGetLine(file, line.data(), d.Width) != GIF_OK) {
                result.ok = false;
                break;
            }
            // Checked only after the line is read: lines below the canvas must still be decoded to
            // keep the stream in step, and with interlacing a visible row may follow.
            if (d.Top + y >= ch) {
                continue;
            }
            std::uint32_t* row = canvas.data() + std::size_t(d.Top + y) * cw + left;
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = colours[line[std::size_t(x)]];
                if (p != 0) {
                    row[x] = p;
                }
            }
        }
        // Disposal takes place when the next image arrives, so this frame's mode and clipped
        // rectangle are kept until then.
        prev_disposal = control.DisposalMode;
        px = left;
        py = top;
        pw = w;
        ph = h;
        // A control extension applies to one image only. Without the reset its transparent colour
        // would carry over to an image that has none.
        control = GraphicsControlBlock{0, false, 0, -1};
        ++result.frames;
        result.canvas_pixels += canvas_size;
        result.checksum += canvas[(result.frames * 7919) % canvas_size];
    }
    DGifCloseFile(file, &error);
    return result;
}

RunResult run_qt(const std::vector<std::uint8_t>& bytes, const Budget& budget) {
    RunResult result;
    // Wraps the caller's bytes without a copy, so they must outlive the reader, and the peak
    // memory holds the file only once.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    while (result.frames == 0 || !budget.spent()) {
        const QImage image = reader.read();
        // read() gives a null image both after the last frame and on an error, so this ends the
        // loop in either case.
        if (image.isNull()) {
            break;
        }
        ++result.frames;
        const std::uint64_t size = std::uint64_t(image.width()) * image.height();
        result.canvas_pixels += size;
        // Reads the image as one array, which relies on 32-bit pixels: their rows have no padding.
        result.checksum += reinterpret_cast<const std::uint32_t*>(
            image.constBits())[(result.frames * 7919) % size];
    }
    return result;
}

RunResult run_gdk(const std::vector<std::uint8_t>& bytes, std::uint64_t frames,
                  const Budget& budget) {
    RunResult result;
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("gif", &error);
    if (loader == nullptr) {
        result.ok = false;
        return result;
    }
    // In pieces, as its file and stream readers do: one huge write makes its buffer quadratic.
    constexpr std::size_t piece = 64 * 1024;
    // Stops at the first piece that fails. 150000 bytes go in as 65536, 65536 and 18928.
    for (std::size_t at = 0; at < bytes.size() && error == nullptr; at += piece) {
        gdk_pixbuf_loader_write(loader, bytes.data() + at, std::min(piece, bytes.size() - at),
                                &error);
    }
    // GLib wants an empty error to write to, so once a write has failed the close gets null and
    // the first error is kept.
    gdk_pixbuf_loader_close(loader, error == nullptr ? &error : nullptr);
    // The animation belongs to the loader and is not released here, which is why the loader has to
    // stay until the iterator is done.
    GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader);
    if (animation == nullptr) {
        result.ok = false;
        g_object_unref(loader);
        return result;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal now{0, 0};
    GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(animation, &now);
    std::int64_t elapsed_ms = 0;
    // The count comes from the caller because a looping animation has no end that the iterator
    // would report.
    for (std::uint64_t f = 0; f < frames && (f == 0 || !budget.spent()); ++f) {
        // The pixbuf is the iterator's own and is good only until the next advance, so its pixels
        // are read before that.
        GdkPixbuf* pixbuf = gdk_pixbuf_animation_iter_get_pixbuf(iter);
        const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        ++result.frames;
        const std::uint64_t size = std::uint64_t(w) * h;
        result.canvas_pixels += size;
        // Counts four bytes to a pixel and no padding between rows.
        result.checksum += pixels[((result.frames * 7919) % size) * 4];
        const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter);
        // A negative delay means that the frame stays for good, so no later one will come.
        if (delay < 0) {
            break;
        }
        // Time is made up from the frames' own delays and never waited for. A sum of 1250 ms
        // becomes 1 second and 250000 microseconds.
        elapsed_ms += delay;
        now.tv_sec = static_cast<glong>(elapsed_ms / 1000);
        now.tv_usec = static_cast<glong>((elapsed_ms % 1000) * 1000);
        gdk_pixbuf_animation_iter_advance(iter, &now);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(iter);
    g_object_unref(loader);
    if (error != nullptr) {
        g_error_free(error);
    }
    return result;
}

// "ours" is one thread, "ours:N" is N decoding threads; 0 when the name is not ours.
unsigned our_threads(const std::string& peer) {
    if (peer == "ours") {
        return 1;
    }
    const std::string prefix = "ours:";
    // rfind with position 0 tests only the start of the name. "ours:8" gives 8, while "ours:" and
    // "ours:8x" give 0 and end up as unknown peers.
    if (peer.rfind(prefix, 0) != 0) {
        return 0;
    }
    unsigned threads = 0;
    const char* first = peer.data() + prefix.size();
    const char* last = peer.data() + peer.size();
    const auto [end, error] = std::from_chars(first, last, threads);
    return error == std::errc{} && end == last ? threads : 0;
}

} // namespace

std::vector<Peer> peers(unsigned threads) {
    // The one-thread row has to stay first: the benchmark's table heads the column of entry 0 with
    // "1T".
    std::vector<Peer> list{{"ours", "ours (1 thread)", true}};
    if (threads > 1) {
        const std::string count = std::to_string(threads);
        list.push_back({"ours:" + count, "ours (" + count + " threads)", true});
    }
    for (const char* name : {"giflib", "qt", "gdk-pixbuf"}) {
        list.push_back({name, name, false});
    }
    return list;
}

unsigned default_threads() {
    return gif::FrameReader::DefaultThreads();
}

void warm_up(const std::string& peer) {
    // Takes the same path as the timed run, with one frame and no time limit. The result is
    // dropped.
    run_peer(peer, tiny_gif, 1);
}

RunResult run_peer(const std::string& peer, const std::vector<std::uint8_t>& bytes,
                   std::uint64_t frames, double budget_seconds) {
    const Budget budget(budget_seconds);
    if (const unsigned threads = our_threads(peer); threads > 0) {
        return run_ours(bytes, threads, budget);
    }
    if (peer == "giflib") {
        return run_giflib(bytes, budget);
    }
    if (peer == "qt") {
        return run_qt(bytes, budget);
    }
    if (peer == "gdk-pixbuf") {
        return run_gdk(bytes, frames, budget);
    }
    // An unknown name is reported as a failed run without frames.
    RunResult none;
    none.ok = false;
    return none;
}

} // namespace bench
