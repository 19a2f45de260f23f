// WebPFrameSource: animated WebP frames through libwebp's demuxer and animation decoder.
#include "platform/webp_frame_source.h"

#include "platform/exception.h"
#include "platform/file_error.h"
#include "platform/frame_budget.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <utility>
#include <webp/demux.h>

namespace zoetrel {

namespace {

std::uint32_t Le(const char* at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(at[i]);
    return value;
}

bool IsWebPHeader(const QByteArray& bytes) {
    return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
}

// What the container says, read by walking its chunks before libwebp allocates anything: the
// canvas, the number of frames, and where the whole chunks end. The frames themselves are
// libwebp's to read: it may skip a frame chunk that it finds no picture in.
struct Layout {
    QString error; ///< set when there is nothing to show
    std::uint32_t width = 0, height = 0;
    qsizetype wholeChunksEnd = 0;
    bool shortened = false; ///< the data ends inside a chunk, or there are too many frames
    std::uint32_t frames = 0;
};

Layout ReadLayout(const QByteArray& bytes, std::uint32_t maxFrames) {
    Layout layout;
    if (bytes.isEmpty()) {
        layout.error = QString::fromUtf8(gif::status_message(gif::Status::empty_file));
        return layout;
    }
    if (!IsWebPHeader(bytes)) {
        layout.error = bytes.startsWith("GIF8")
                           ? QStringLiteral("it is a GIF picture, not a WebP one")
                           : QStringLiteral("the file is not a WebP picture");
        return layout;
    }
    const char* data = bytes.constData();
    const qsizetype riffEnd = qsizetype(
        std::min<std::uint64_t>(std::uint64_t(Le(data + 4, 4)) + 8, std::uint64_t(bytes.size())));
    layout.shortened = riffEnd < qsizetype(Le(data + 4, 4)) + 8;
    qsizetype at = 12;
    bool sawHeader = false;
    while (at + 8 <= riffEnd) {
        const char* chunk = data + at;
        const std::uint64_t size = Le(chunk + 4, 4);
        const std::uint64_t end = std::uint64_t(at) + 8 + size + (size & 1);
        if (end > std::uint64_t(riffEnd)) {
            layout.shortened = true;
            break;
        }
        if (std::memcmp(chunk, "VP8X", 4) == 0 && size >= 10 && !sawHeader) {
            sawHeader = true;
            layout.width = Le(chunk + 12, 3) + 1;
            layout.height = Le(chunk + 15, 3) + 1;
        } else if (std::memcmp(chunk, "ANMF", 4) == 0) {
            if (layout.frames >= maxFrames) {
                layout.shortened = true;
                break;
            }
            ++layout.frames;
        }
        at = qsizetype(end);
    }
    layout.wholeChunksEnd = at;
    if (!sawHeader)
        layout.error = QStringLiteral("it is not an animated WebP picture");
    else if (layout.frames == 0)
        layout.error = QString::fromUtf8(gif::status_message(gif::Status::no_frames));
    return layout;
}

// Bytes libwebp and this source hold for a canvas of `pixels`: libwebp's canvas and its copy
// disposed for the next frame, our canvas (4 bytes a pixel each), and a frame's decoding
// buffers (a lossless frame's pixels and an alpha plane).
std::uint64_t CanvasBytes(std::uint64_t pixels) {
    return pixels * (3 * 4 + 4 + 1);
}

// The area's pixels as up to 256 colours and an index a pixel; false when it has more colours.
bool Palettize(const QImage& canvas, const QRect& area, std::vector<std::uint32_t>& palette,
               std::vector<std::uint8_t>& indices) {
    constexpr std::uint32_t kSlots = 1024; // a quarter full at most: short probes
    std::uint32_t keys[kSlots];
    std::int16_t taken[kSlots];
    std::fill(std::begin(taken), std::end(taken), std::int16_t(-1));
    palette.clear();
    indices.resize(std::size_t(area.width()) * std::size_t(area.height()));
    std::size_t at = 0;
    std::uint32_t last = 0;
    std::uint8_t lastIndex = 0;
    bool haveLast = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(canvas.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const std::uint32_t pixel = row[x];
            if (!haveLast || pixel != last) {
                std::uint32_t slot = (pixel * 2654435761u) >> 22;
                while (taken[slot] >= 0 && keys[slot] != pixel)
                    slot = (slot + 1) & (kSlots - 1);
                if (taken[slot] < 0) {
                    if (palette.size() == 256)
                        return false;
                    taken[slot] = std::int16_t(palette.size());
                    keys[slot] = pixel;
                    palette.push_back(pixel);
                }
                last = pixel;
                lastIndex = std::uint8_t(taken[slot]);
                haveLast = true;
            }
            indices[at++] = lastIndex;
        }
    }
    return true;
}

QString TooLarge() {
    return QString::fromUtf8(gif::status_message(gif::Status::limit_exceeded));
}

} // namespace

bool IsAnimatedWebP(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(21);
    // The extended header comes first and carries the animation flag.
    return IsWebPHeader(head) && head.size() >= 21 && head.mid(12, 4) == "VP8X" &&
           (std::uint8_t(head[20]) & 0x02) != 0;
}

void WebPFrameSource::DecoderDeleter::operator()(WebPAnimDecoder* decoder) const {
    WebPAnimDecoderDelete(decoder);
}

WebPFrameSource::WebPFrameSource(const QString& path, std::function<std::int64_t()> clock)
    : clock_(std::move(clock)) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInvalidGraphic(CannotOpenMessage(path, file));
    const gif::Limits limits;
    if (file.size() < 0 || std::uint64_t(file.size()) > limits.max_total_bytes)
        throw EInvalidGraphic(InvalidPictureMessage(
            path, QStringLiteral("the file is larger than a picture may be (%1 MiB)")
                      .arg(limits.max_total_bytes >> 20)));
    bytes_ = file.readAll();
    if (bytes_.size() != file.size())
        throw EInvalidGraphic(CannotOpenMessage(path, file));
    Open(path, limits);
}

WebPFrameSource::WebPFrameSource(QByteArray bytes, const QString& name,
                                 std::function<std::int64_t()> clock, const gif::Limits& limits)
    : clock_(std::move(clock)), bytes_(std::move(bytes)) {
    Open(name, limits);
}

WebPFrameSource::~WebPFrameSource() {
    DropCache();
}

void WebPFrameSource::Open(const QString& name, const gif::Limits& limits) {
    const auto fail = [&name](const QString& reason) {
        throw EInvalidGraphic(InvalidPictureMessage(name, reason));
    };
    const Layout layout = ReadLayout(bytes_, std::min(limits.max_frames, kMaxWebPFrames));
    if (!layout.error.isEmpty())
        fail(layout.error);
    const std::uint64_t pixels = std::uint64_t(layout.width) * layout.height;
    if (pixels > limits.max_canvas_pixels || CanvasBytes(pixels) > limits.max_total_bytes)
        fail(TooLarge());
    // A file cut short, or with more frames than are played, becomes the whole chunks before
    // the cut, so that libwebp shows the frames that are there.
    if (layout.shortened) {
        bytes_.truncate(layout.wholeChunksEnd);
        const std::uint32_t riffSize = std::uint32_t(bytes_.size() - 8);
        for (int i = 0; i < 4; ++i)
            bytes_[4 + i] = char((riffSize >> (8 * i)) & 0xff);
    }
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        fail(QStringLiteral("the WebP library on this system cannot be used"));
    // Premultiplied BGRA is QImage's premultiplied ARGB on little-endian machines.
    options.color_mode = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? MODE_bgrA : MODE_Argb;
    options.use_threads = 1;
    WebPData data{reinterpret_cast<const std::uint8_t*>(bytes_.constData()),
                  std::size_t(bytes_.size())};
    decoder_.reset(WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info{};
    if (!decoder_ || !WebPAnimDecoderGetInfo(decoder_.get(), &info))
        fail(QStringLiteral("its data is damaged and no frame can be shown"));
    if (info.canvas_width != layout.width || info.canvas_height != layout.height ||
        info.frame_count == 0 || info.frame_count > layout.frames)
        fail(QStringLiteral("its data is damaged and no frame can be shown"));
    rule_ = gif::LoopRule{info.loop_count};
    // Each frame's rectangle and disposal say what area of the canvas the next one changes.
    const QRect canvasRect(0, 0, int(layout.width), int(layout.height));
    facts_.reserve(info.frame_count);
    WebPIterator frame;
    if (WebPDemuxGetFrame(WebPAnimDecoderGetDemuxer(decoder_.get()), 1, &frame)) {
        do {
            // As browsers do, and as for GIFs: 10 ms or less plays as 100 ms.
            facts_.push_back(
                {QRect(frame.x_offset, frame.y_offset, frame.width, frame.height) & canvasRect,
                 frame.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND,
                 frame.duration <= 10 ? 100u : std::uint32_t(frame.duration)});
        } while (facts_.size() < info.frame_count && WebPDemuxNextFrame(&frame));
        WebPDemuxReleaseIterator(&frame);
    }
    for (std::uint32_t k = 1; k < facts_.size(); ++k) {
        const QRect area = AreaChangedBy(k);
        totalPixels_ += std::uint64_t(area.width()) * std::uint64_t(area.height());
    }
    totalPixels_ += pixels;

    canvas_ = QImage(int(layout.width), int(layout.height), QImage::Format_ARGB32_Premultiplied);
    if (canvas_.isNull())
        fail(QStringLiteral("there is not enough memory to show it"));
    canvas_.fill(Qt::transparent);
    if (!DrawFrame(0))
        fail(QStringLiteral("its first frame cannot be decoded"));
    composedFrame_ = 0;
    changedRect_ = canvas_.rect();
}

QRect WebPFrameSource::AreaChangedBy(std::uint32_t index) const {
    if (index == 0)
        return canvas_.rect();
    QRect area = facts_[index].rect;
    if (facts_[index - 1].disposeToBackground)
        area |= facts_[index - 1].rect;
    return area;
}

bool WebPFrameSource::DecodeOnto(std::uint32_t index) {
    if (!decoder_ || index >= facts_.size())
        return false;
    if (decoderNext_ > index) {
        WebPAnimDecoderReset(decoder_.get());
        decoderNext_ = 0;
    }
    std::uint8_t* pixels = nullptr;
    while (decoderNext_ <= index) {
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder_.get(), &pixels, &timestamp)) {
            // A damaged frame ends the animation; the frames before it stay.
            facts_.resize(decoderNext_);
            return false;
        }
        ++decoderNext_;
    }
    const QRect area = AreaChangedBy(index);
    const qsizetype stride = qsizetype(canvas_.width()) * 4;
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memcpy(canvas_.scanLine(y) + qsizetype(area.left()) * 4,
                    pixels + y * stride + qsizetype(area.left()) * 4,
                    std::size_t(area.width()) * 4);
    changedRect_ |= area;
    if (index == timeline_.size()) {
        timeline_.add(facts_[index].delayMs);
        Keep(index, area);
    }
    return true;
}

void WebPFrameSource::Keep(std::uint32_t index, const QRect& area) {
    if (!cacheEnabled_ || index != cache_.size())
        return;
    Patch patch{area, {}, {}};
    if (!Palettize(canvas_, area, patch.pixels, patch.indices)) {
        patch.indices.clear();
        patch.indices.shrink_to_fit();
        patch.pixels.resize(std::size_t(area.width()) * std::size_t(area.height()));
        for (int y = 0; y < area.height(); ++y)
            std::memcpy(patch.pixels.data() + std::size_t(y) * std::size_t(area.width()),
                        canvas_.constScanLine(area.top() + y) + qsizetype(area.left()) * 4,
                        std::size_t(area.width()) * 4);
    }
    // All frames or none: a loop that has to decode anyway gains little from a few. The frames
    // to come are expected to cost what those so far did a pixel, so a file whose frames will
    // not fit is let go at once instead of after filling the budget.
    const std::size_t bytes = patch.Bytes();
    const std::uint64_t pixels = std::uint64_t(area.width()) * std::uint64_t(area.height());
    const double perPixel =
        double(cachedBytes_ + bytes) / double(std::max<std::uint64_t>(cachedPixels_ + pixels, 1));
    const double expected = perPixel * double(totalPixels_);
    const std::size_t free =
        FrameBudget::Limit() - std::min(FrameBudget::Limit(), FrameBudget::Used() - cachedBytes_);
    if (expected > double(free) || !FrameBudget::Reserve(bytes)) {
        DropCache();
        cacheEnabled_ = false;
        return;
    }
    cachedBytes_ += bytes;
    cachedPixels_ += pixels;
    cache_.push_back(std::move(patch));
}

void WebPFrameSource::DropCache() {
    FrameBudget::Release(cachedBytes_);
    cachedBytes_ = 0;
    cachedPixels_ = 0;
    cache_.clear();
    cache_.shrink_to_fit();
}

bool WebPFrameSource::DrawFrame(std::uint32_t index) {
    if (index < cache_.size()) {
        const Patch& patch = cache_[index];
        const QRect& area = patch.rect;
        const auto width = std::size_t(area.width());
        for (int y = 0; y < area.height(); ++y) {
            auto* row =
                reinterpret_cast<std::uint32_t*>(canvas_.scanLine(area.top() + y)) + area.left();
            if (patch.indices.empty()) {
                std::memcpy(row, patch.pixels.data() + std::size_t(y) * width, width * 4);
                continue;
            }
            const std::uint8_t* index = patch.indices.data() + std::size_t(y) * width;
            for (std::size_t x = 0; x < width; ++x)
                row[x] = patch.pixels[index[x]];
        }
        changedRect_ |= area;
        return true;
    }
    if (allRead_ && index >= timeline_.size())
        return false;
    const bool firstRead = index >= timeline_.size();
    const std::int64_t before = firstRead ? clock_() : 0;
    const bool drawn = DecodeOnto(index);
    if (!drawn && firstRead)
        allRead_ = true;
    if (firstRead)
        readingUs_ += clock_() - before;
    if (index + 1 >= facts_.size() && drawn)
        allRead_ = true;
    // With every frame kept, the file and libwebp's canvases are no longer needed.
    if (allRead_ && cacheEnabled_ && cache_.size() == timeline_.size() && decoder_) {
        decoder_.reset();
        bytes_ = QByteArray();
    }
    return drawn;
}

bool WebPFrameSource::ComposeTo(std::int64_t play, int frame) {
    if (play == composedPlay_ && frame == composedFrame_)
        return false;
    if (play != composedPlay_ || frame < composedFrame_) {
        // Frame 0 covers the whole canvas, so starting again needs no clearing.
        composedFrame_ = -1;
        composedPlay_ = play;
    }
    // A kept frame that covers the whole canvas hides the frames before it: when playback is
    // late, those are not drawn at all.
    for (int k = std::min(frame, int(cache_.size()) - 1); k > composedFrame_ + 1; --k)
        if (cache_[std::size_t(k)].rect == canvas_.rect()) {
            composedFrame_ = k - 1;
            break;
        }
    while (composedFrame_ < frame) {
        if (!DrawFrame(std::uint32_t(composedFrame_ + 1)))
            break;
        ++composedFrame_;
    }
    return true;
}

QRect WebPFrameSource::TakeChangedRect() {
    return std::exchange(changedRect_, QRect());
}

std::int64_t WebPFrameSource::TakeReadingUs() {
    return std::exchange(readingUs_, 0);
}

} // namespace zoetrel
