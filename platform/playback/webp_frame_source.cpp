// WebPFrameSource: animated WebP frames through libwebp's demuxer and animation decoder.
#include "platform/playback/webp_frame_source.h"

#include "platform/playback/frame_budget.h"
#include "platform/sys/regular_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <webp/demux.h>

namespace zoetrel {

namespace {

std::uint32_t Le(const std::uint8_t* at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(at[i]);
    return value;
}

bool Starts(std::span<const std::uint8_t> bytes, std::size_t at, const char* text) {
    const std::size_t length = std::strlen(text);
    return bytes.size() >= at + length && std::memcmp(bytes.data() + at, text, length) == 0;
}

bool IsWebPHeader(std::span<const std::uint8_t> bytes) {
    return Starts(bytes, 0, "RIFF") && Starts(bytes, 8, "WEBP");
}

// What the container says, read by walking its chunks before libwebp allocates anything: the
// canvas, the number of frames, and where the whole chunks end. The frames themselves are
// libwebp's to read: it may skip a frame chunk that it finds no picture in.
struct Layout {
    std::string error; ///< set when there is nothing to show
    std::uint32_t width = 0, height = 0;
    std::size_t wholeChunksEnd = 0;
    bool shortened = false; ///< the data ends inside a chunk, or there are too many frames
    std::uint32_t frames = 0;
};

Layout ReadLayout(std::span<const std::uint8_t> bytes, std::uint32_t maxFrames) {
    Layout layout;
    if (bytes.empty()) {
        layout.error = gif::status_message(gif::Status::empty_file);
        return layout;
    }
    if (!IsWebPHeader(bytes)) {
        layout.error = Starts(bytes, 0, "GIF8") ? "it is a GIF picture, not a WebP one"
                                                : "the file is not a WebP picture";
        return layout;
    }
    const std::uint8_t* data = bytes.data();
    const std::uint64_t riffEnd =
        std::min<std::uint64_t>(std::uint64_t(Le(data + 4, 4)) + 8, std::uint64_t(bytes.size()));
    layout.shortened = riffEnd < std::uint64_t(Le(data + 4, 4)) + 8;
    std::size_t at = 12;
    bool sawHeader = false;
    while (at + 8 <= riffEnd) {
        const std::uint8_t* chunk = data + at;
        const std::uint64_t size = Le(chunk + 4, 4);
        const std::uint64_t end = std::uint64_t(at) + 8 + size + (size & 1);
        if (end > riffEnd) {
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
        at = std::size_t(end);
    }
    layout.wholeChunksEnd = at;
    if (!sawHeader)
        layout.error = "it is not an animated WebP picture";
    else if (layout.frames == 0)
        layout.error = gif::status_message(gif::Status::no_frames);
    return layout;
}

// Bytes libwebp and this source hold for a canvas of `pixels`: libwebp's canvas and its copy
// disposed for the next frame, our canvas (4 bytes a pixel each), and a frame's decoding
// buffers (a lossless frame's pixels and an alpha plane).
std::uint64_t CanvasBytes(std::uint64_t pixels) {
    return pixels * (3 * 4 + 4 + 1);
}

// The area's pixels as up to 256 colours and an index a pixel; false when it has more colours.
bool Palettize(const std::uint32_t* canvas, int canvasWidth, const Rect& area,
               std::vector<std::uint32_t>& palette, std::vector<std::uint8_t>& indices) {
    constexpr std::uint32_t kSlots = 1024; // a quarter full at most: short probes
    std::uint32_t keys[kSlots];
    std::int16_t taken[kSlots];
    std::fill(std::begin(taken), std::end(taken), std::int16_t(-1));
    palette.clear();
    indices.resize(std::size_t(area.width) * std::size_t(area.height));
    std::size_t at = 0;
    std::uint32_t last = 0;
    std::uint8_t lastIndex = 0;
    bool haveLast = false;
    for (int y = area.y; y < area.Bottom(); ++y) {
        const std::uint32_t* row = canvas + std::size_t(y) * std::size_t(canvasWidth);
        for (int x = area.x; x < area.Right(); ++x) {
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

// The largest canvas whose bytes (see CanvasBytes()) the limits let through.
std::string TooLarge(const Layout& layout, const gif::Limits& limits) {
    return gif::too_large_sentence(
        layout.width, layout.height,
        std::min<std::uint64_t>(limits.max_canvas_pixels, limits.max_total_bytes / CanvasBytes(1)));
}

constexpr const char* kDamaged = "its data is damaged and no frame can be shown";

} // namespace

WebPKind WebPKindOf(std::span<const std::uint8_t> head) {
    if (!IsWebPHeader(head) || head.size() < 16)
        return WebPKind::none;
    if (Starts(head, 12, "VP8 ") || Starts(head, 12, "VP8L"))
        return WebPKind::still;
    if (!Starts(head, 12, "VP8X"))
        return WebPKind::none;
    // The extended header comes first and carries the animation flag.
    return head.size() >= 21 && (head[20] & 0x02) != 0 ? WebPKind::animated : WebPKind::still;
}

void WebPFrameSource::DecoderDeleter::operator()(WebPAnimDecoder* decoder) const {
    WebPAnimDecoderDelete(decoder);
}

WebPFrameSource::WebPFrameSource(const std::filesystem::path& path, Clock clock,
                                 const gif::Limits& limits)
    : clock_(std::move(clock)) {
    RegularFile file = RegularFile::Open(path);
    if (!file.IsOpen()) {
        failure_ = Error::CannotRead(file.Reason());
        return;
    }
    if (file.Size() > limits.max_total_bytes) {
        failure_ = Error::Invalid("the file is larger than a picture may be (" +
                                  std::to_string(limits.max_total_bytes >> 20) + " MiB)");
        return;
    }
    bytes_.resize(std::size_t(file.Size()));
    if (!file.ReadAll(bytes_.data())) {
        failure_ = Error::CannotRead(file.Reason());
        return;
    }
    Open(limits);
}

WebPFrameSource::WebPFrameSource(std::vector<std::uint8_t> bytes, Clock clock,
                                 const gif::Limits& limits)
    : clock_(std::move(clock)), bytes_(std::move(bytes)) {
    Open(limits);
}

WebPFrameSource::~WebPFrameSource() {
    DropCache();
}

void WebPFrameSource::Open(const gif::Limits& limits) {
    const Layout layout = ReadLayout(bytes_, std::min(limits.max_frames, kMaxWebPFrames));
    if (!layout.error.empty()) {
        failure_ = Error::Invalid(layout.error);
        return;
    }
    const std::uint64_t pixels = std::uint64_t(layout.width) * layout.height;
    if (pixels > limits.max_canvas_pixels || CanvasBytes(pixels) > limits.max_total_bytes) {
        failure_ = Error::Invalid(TooLarge(layout, limits));
        return;
    }
    // A file cut short, or with more frames than are played, becomes the whole chunks before
    // the cut, so that libwebp shows the frames that are there.
    if (layout.shortened) {
        bytes_.resize(layout.wholeChunksEnd);
        const auto riffSize = std::uint32_t(bytes_.size() - 8);
        for (int i = 0; i < 4; ++i)
            bytes_[std::size_t(4 + i)] = std::uint8_t((riffSize >> (8 * i)) & 0xff);
    }
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        failure_ = Error::Invalid("the WebP library on this system cannot be used");
        return;
    }
    // Premultiplied BGRA is premultiplied ARGB in a 32-bit word on little-endian machines.
    options.color_mode = std::endian::native == std::endian::little ? MODE_bgrA : MODE_Argb;
    options.use_threads = 1;
    WebPData data{bytes_.data(), bytes_.size()};
    decoder_.reset(WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info{};
    if (!decoder_ || !WebPAnimDecoderGetInfo(decoder_.get(), &info) ||
        info.canvas_width != layout.width || info.canvas_height != layout.height ||
        info.frame_count == 0 || info.frame_count > layout.frames) {
        failure_ = Error::Invalid(kDamaged);
        return;
    }
    rule_ = zoetrel::LoopRule{info.loop_count};
    width_ = int(layout.width);
    height_ = int(layout.height);
    // Each frame's rectangle and disposal say what area of the canvas the next one changes.
    const Rect canvasRect{0, 0, width_, height_};
    facts_.reserve(info.frame_count);
    WebPIterator frame;
    if (WebPDemuxGetFrame(WebPAnimDecoderGetDemuxer(decoder_.get()), 1, &frame)) {
        do {
            // As browsers do, and as for GIFs: 10 ms or less plays as 100 ms.
            facts_.push_back(
                {Rect{frame.x_offset, frame.y_offset, frame.width, frame.height}.Intersected(
                     canvasRect),
                 frame.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND,
                 frame.duration <= 10 ? 100u : std::uint32_t(frame.duration),
                 std::uint32_t(std::max(frame.duration, 0))});
        } while (facts_.size() < info.frame_count && WebPDemuxNextFrame(&frame));
        WebPDemuxReleaseIterator(&frame);
    }
    for (std::uint32_t k = 1; k < facts_.size(); ++k) {
        const Rect area = AreaChangedBy(k);
        totalPixels_ += std::uint64_t(area.width) * std::uint64_t(area.height);
    }
    totalPixels_ += pixels;

    if (!DrawFrame(0)) {
        failure_ = Error::Invalid("its first frame cannot be decoded");
        return;
    }
    composedFrame_ = 0;
    changedRect_ = canvasRect;
}

CanvasView WebPFrameSource::Canvas() const {
    return {shown_, width_, height_, std::size_t(width_) * 4};
}

bool WebPFrameSource::OwnCanvas(bool keepShown) {
    const std::size_t pixels = std::size_t(width_) * std::size_t(height_);
    // Not initialised: a large block comes as untouched pages, which cost nothing until drawn.
    if (!canvas_)
        canvas_.reset(new (std::nothrow) std::uint32_t[pixels]);
    if (!canvas_)
        return false;
    if (shown_ != canvas_.get()) {
        if (keepShown && shown_ != nullptr)
            std::memcpy(canvas_.get(), shown_, pixels * 4);
        shown_ = canvas_.get();
    }
    return true;
}

Rect WebPFrameSource::AreaChangedBy(std::uint32_t index) const {
    if (index == 0)
        return {0, 0, width_, height_};
    Rect area = facts_[index].rect;
    if (facts_[index - 1].disposeToBackground)
        area = area.United(facts_[index - 1].rect);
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
            // A damaged frame ends the animation; the frames before it stay. libwebp's canvas
            // may hold what of it decoded: when that canvas is the one shown, it is shown whole.
            facts_.resize(decoderNext_);
            if (shown_ != canvas_.get())
                changedRect_ = Rect{0, 0, width_, height_};
            return false;
        }
        ++decoderNext_;
    }
    // libwebp's canvas is shown as it is, not copied: it holds the whole frame.
    shown_ = reinterpret_cast<const std::uint32_t*>(pixels);
    const Rect area = AreaChangedBy(index);
    changedRect_ = changedRect_.United(area);
    if (index == timeline_.Size()) {
        timeline_.Add(facts_[index].delayMs);
        stored_.Add(facts_[index].storedMs);
        Keep(index, area);
    }
    return true;
}

void WebPFrameSource::Keep(std::uint32_t index, const Rect& area) {
    if (!cacheEnabled_ || index != cache_.size())
        return;
    Patch patch{area, {}, {}};
    if (!Palettize(shown_, width_, area, patch.pixels, patch.indices)) {
        patch.indices.clear();
        patch.indices.shrink_to_fit();
        patch.pixels.resize(std::size_t(area.width) * std::size_t(area.height));
        for (int y = 0; y < area.height; ++y)
            std::memcpy(patch.pixels.data() + std::size_t(y) * std::size_t(area.width),
                        shown_ + std::size_t(area.y + y) * std::size_t(width_) + area.x,
                        std::size_t(area.width) * 4);
    }
    // All frames or none: a loop that has to decode anyway gains little from a few. The frames
    // to come are expected to cost what those so far did a pixel, so a file whose frames will
    // not fit is let go at once instead of after filling the budget.
    const std::size_t bytes = patch.Bytes();
    const std::uint64_t pixels = std::uint64_t(area.width) * std::uint64_t(area.height);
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

void WebPFrameSource::DrawKept(std::uint32_t index) {
    const Patch& patch = cache_[index];
    const Rect& area = patch.rect;
    const auto width = std::size_t(area.width);
    for (int y = 0; y < area.height; ++y) {
        std::uint32_t* row = CanvasRow(area.y + y) + area.x;
        if (patch.indices.empty()) {
            std::memcpy(row, patch.pixels.data() + std::size_t(y) * width, width * 4);
            continue;
        }
        const std::uint8_t* indices = patch.indices.data() + std::size_t(y) * width;
        for (std::size_t x = 0; x < width; ++x)
            row[x] = patch.pixels[indices[x]];
    }
    changedRect_ = changedRect_.United(area);
}

bool WebPFrameSource::DrawFrame(std::uint32_t index) {
    // Kept frames are drawn onto a canvas of our own, made from what libwebp's shows the first
    // time one is (frame 0 covers the whole canvas itself); without the memory for it, they are
    // decoded again instead.
    if (index < cache_.size() && !OwnCanvas(index > 0)) {
        DropCache();
        cacheEnabled_ = false;
    }
    if (index < cache_.size()) {
        DrawKept(index);
        return true;
    }
    if (allRead_ && index >= timeline_.Size())
        return false;
    const bool firstRead = index >= timeline_.Size();
    const std::int64_t before = firstRead ? clock_() : 0;
    const bool drawn = DecodeOnto(index);
    if (!drawn && firstRead)
        allRead_ = true;
    if (firstRead)
        readingUs_ += clock_() - before;
    if (index + 1 >= facts_.size() && drawn)
        allRead_ = true;
    // With every frame kept, the file and libwebp's canvases are no longer needed. The frame
    // shown is drawn again from the kept ones onto our canvas, after libwebp's are gone, so
    // that the two are never in memory together.
    if (allRead_ && cacheEnabled_ && cache_.size() == timeline_.Size() && decoder_) {
        const bool fromDecoder = shown_ != canvas_.get();
        if (!fromDecoder || OwnCanvas(false)) {
            decoder_.reset();
            bytes_ = {};
            if (fromDecoder)
                DrawKeptUpTo(drawn ? int(index) : composedFrame_);
        }
    }
    return drawn;
}

void WebPFrameSource::DrawKeptUpTo(int frame) {
    if (frame < 0)
        return;
    int from = frame;
    while (from > 0 && !(cache_[std::size_t(from)].rect == Rect{0, 0, width_, height_}))
        --from;
    for (int k = from; k <= frame; ++k)
        DrawKept(std::uint32_t(k));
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
        if (cache_[std::size_t(k)].rect == Rect{0, 0, width_, height_}) {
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

Rect WebPFrameSource::TakeChangedRect() {
    return std::exchange(changedRect_, Rect());
}

std::int64_t WebPFrameSource::TakeReadingUs() {
    return std::exchange(readingUs_, 0);
}

} // namespace zoetrel
