// WebPFrameSource: animated WebP frames, described by libwebp's demuxer, decoded by the reader.
#include "platform/playback/webp_frame_source.h"

#include "gif/frame_reader.h"
#include "platform/playback/frame_budget.h"
#include "platform/sys/regular_file.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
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

// Bytes a canvas of `pixels` costs besides the frames decoded ahead (which come from the frame
// budget): our canvas and the compositing thread's (4 bytes a pixel each), a frame as it decodes
// (4), and libwebp's buffers while it decodes one (a lossless frame's pixels and an alpha plane).
std::uint64_t CanvasBytes(std::uint64_t pixels) {
    return pixels * (3 * 4 + 4 + 1);
}

// The largest canvas whose bytes (see CanvasBytes()) the limits let through.
std::string TooLarge(const Layout& layout, const gif::Limits& limits) {
    return gif::too_large_sentence(
        layout.width, layout.height,
        std::min<std::uint64_t>(limits.max_canvas_pixels, limits.max_total_bytes / CanvasBytes(1)));
}

constexpr const char* kDamaged = "its data is damaged and no frame can be shown";
// How long opening waits for the first frame to decode.
constexpr std::chrono::milliseconds kFirstFrameWait{20};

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
    ReleaseReader();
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
    // libwebp's animation decoder checks the file and describes its frames; the reader decodes
    // them itself.
    const std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
        WebPAnimDecoderNew(&data, &options), &WebPAnimDecoderDelete);
    WebPAnimInfo info{};
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
        info.canvas_width != layout.width || info.canvas_height != layout.height ||
        info.frame_count == 0 || info.frame_count > layout.frames) {
        failure_ = Error::Invalid(kDamaged);
        return;
    }
    rule_ = zoetrel::LoopRule{info.loop_count};
    width_ = int(layout.width);
    height_ = int(layout.height);
    // Zero pages from the system, which cost nothing until drawn: the canvas is clear until the
    // first frame, which covers it all, is there.
    canvas_.reset(static_cast<std::uint32_t*>(std::calloc(std::size_t(pixels), 4)));
    if (!canvas_) {
        failure_ = Error::Invalid("there is not enough memory to show it");
        return;
    }
    // Each frame's rectangle and disposal say what area of the canvas the next one changes.
    const Rect canvasRect{0, 0, width_, height_};
    facts_.reserve(info.frame_count);
    std::vector<WebPFrameData> frames;
    frames.reserve(info.frame_count);
    WebPIterator frame;
    if (WebPDemuxGetFrame(WebPAnimDecoderGetDemuxer(decoder.get()), 1, &frame)) {
        do {
            const Rect rect{frame.x_offset, frame.y_offset, frame.width, frame.height};
            // As browsers do, and as for GIFs: 10 ms or less plays as 100 ms.
            facts_.push_back({rect, frame.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND,
                              frame.duration <= 10 ? 100u : std::uint32_t(frame.duration),
                              std::uint32_t(std::max(frame.duration, 0))});
            frames.push_back({rect, frame.blend_method == WEBP_MUX_BLEND,
                              frame.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND,
                              frame.fragment.bytes, frame.fragment.size});
        } while (facts_.size() < info.frame_count && WebPDemuxNextFrame(&frame));
        WebPDemuxReleaseIterator(&frame);
    }
    // The demuxer keeps every frame within the canvas; the frames are drawn there unchecked.
    for (const WebPFrameData& data : frames)
        if (data.rect.Empty() || !(data.rect.Intersected(canvasRect) == data.rect)) {
            failure_ = Error::Invalid(kDamaged);
            return;
        }
    std::vector<Rect> areas;
    areas.reserve(facts_.size());
    for (std::uint32_t k = 0; k < facts_.size(); ++k) {
        areas.push_back(AreaChangedBy(k));
        totalPixels_ += std::uint64_t(areas.back().width) * std::uint64_t(areas.back().height);
    }
    StartReader(std::move(frames), std::move(areas));

    // A first frame that does not decode at once tells that the file cannot be shown; one that
    // takes longer (a giant one) shows when it is there, as the player asks for it, and should
    // it not decode after all, the animation has no frames.
    bool pending = false;
    if (!DrawFrame(0, false, pending) && pending && reader_->WaitForPending(kFirstFrameWait))
        DrawFrame(0, false, pending);
    if (pending)
        return;
    if (timeline_.Empty()) {
        failure_ = Error::Invalid("its first frame cannot be decoded");
        ReleaseReader();
        return;
    }
    composedFrame_ = 0;
    changedRect_ = canvasRect;
}

void WebPFrameSource::StartReader(std::vector<WebPFrameData> frames, std::vector<Rect> areas) {
    // Enough frames ahead to ride out a slow one, within about 32 MiB, taken from the frame
    // budget: fewer when it is short. The frame asked for always decodes.
    const std::uint64_t frameBytes =
        std::max<std::uint64_t>(std::uint64_t(width_) * std::uint64_t(height_) * 4, 1);
    const std::size_t ahead =
        std::size_t(std::clamp<std::uint64_t>((32u << 20) / frameBytes, 2, 16));
    std::uint64_t bytes = ahead * frameBytes;
    while (bytes > frameBytes && !FrameBudget::Reserve(std::size_t(bytes)))
        bytes -= frameBytes;
    if (bytes > frameBytes || FrameBudget::Reserve(std::size_t(bytes)))
        readAheadBytes_ = std::size_t(bytes);
    reader_ = std::make_unique<WebPFrameReader>(std::move(frames), std::move(areas), width_,
                                                height_, ahead, readAheadBytes_,
                                                gif::FrameReader::DefaultThreads());
    reader_->SetOnReady(ready_);
}

void WebPFrameSource::ReleaseReader() {
    reader_.reset();
    FrameBudget::Release(std::exchange(readAheadBytes_, 0));
}

CanvasView WebPFrameSource::Canvas() const {
    return {canvas_.get(), width_, height_, std::size_t(width_) * 4};
}

Rect WebPFrameSource::AreaChangedBy(std::uint32_t index) const {
    if (index == 0)
        return {0, 0, width_, height_};
    Rect area = facts_[index].rect;
    if (facts_[index - 1].disposeToBackground)
        area = area.United(facts_[index - 1].rect);
    return area;
}

void WebPFrameSource::Keep(std::unique_ptr<Patch> patch) {
    if (!cacheEnabled_ || timeline_.Size() != cache_.size() + 1)
        return;
    // All frames or none: a loop that has to decode anyway gains little from a few. The frames
    // to come are expected to cost what those so far did a pixel, so a file whose frames will
    // not fit is let go at once instead of after filling the budget.
    const std::size_t bytes = patch->Bytes();
    const std::uint64_t pixels =
        std::uint64_t(patch->rect.width) * std::uint64_t(patch->rect.height);
    const double perPixel =
        double(cachedBytes_ + bytes) / double(std::max<std::uint64_t>(cachedPixels_ + pixels, 1));
    const double expected = perPixel * double(totalPixels_);
    const std::size_t free =
        FrameBudget::Limit() - std::min(FrameBudget::Limit(), FrameBudget::Used() - cachedBytes_);
    if (expected > double(free) || !FrameBudget::Reserve(bytes)) {
        DropCache();
        cacheEnabled_ = false;
        if (reader_)
            reader_->SetPalettize(false);
        return;
    }
    cachedBytes_ += bytes;
    cachedPixels_ += pixels;
    cache_.push_back(std::move(*patch));
}

void WebPFrameSource::DropCache() {
    FrameBudget::Release(cachedBytes_);
    cachedBytes_ = 0;
    cachedPixels_ = 0;
    cache_.clear();
    cache_.shrink_to_fit();
}

bool WebPFrameSource::DrawFrame(std::uint32_t index, bool wait, bool& pending) {
    pending = false;
    if (index < cache_.size()) {
        cache_[index].DrawOnto(canvas_.get(), width_);
        changedRect_ = changedRect_.United(cache_[index].rect);
        return true;
    }
    if ((allRead_ && index >= timeline_.Size()) || !reader_)
        return false;
    // Only waiting counts: without it the frame costs the caller nothing.
    const bool firstRead = wait && index >= timeline_.Size();
    const std::int64_t before = firstRead ? clock_() : 0;
    std::unique_ptr<Patch> patch = wait ? reader_->Get(index) : reader_->TryGet(index, pending);
    if (firstRead)
        readingUs_ += clock_() - before;
    if (pending)
        return false;
    if (!patch) {
        // A damaged frame ends the animation; the frames before it stay.
        if (index >= timeline_.Size()) {
            facts_.resize(std::min<std::size_t>(facts_.size(), index));
            allRead_ = true;
        }
        return false;
    }
    patch->DrawOnto(canvas_.get(), width_);
    changedRect_ = changedRect_.United(patch->rect);
    if (index == timeline_.Size()) {
        timeline_.Add(facts_[index].delayMs);
        stored_.Add(facts_[index].storedMs);
        if (index + 1 >= facts_.size())
            allRead_ = true;
        Keep(std::move(patch));
    }
    // With every frame kept, the file and libwebp's canvases are no longer needed.
    if (allRead_ && cacheEnabled_ && cache_.size() == timeline_.Size() && reader_) {
        ReleaseReader();
        bytes_ = {};
    }
    return true;
}

bool WebPFrameSource::ComposeTo(std::int64_t play, int frame) {
    if (play == composedPlay_ && frame == composedFrame_)
        return false;
    Compose(play, frame, true, {});
    return true;
}

FrameSource::Progress WebPFrameSource::ComposeToward(std::int64_t play, int frame,
                                                     const std::function<bool()>& timeUp) {
    return Compose(play, frame, false, timeUp);
}

FrameSource::Progress WebPFrameSource::Compose(std::int64_t play, int frame, bool wait,
                                               const std::function<bool()>& timeUp) {
    if (play == composedPlay_ && frame == composedFrame_)
        return Progress::reached;
    const bool again = play != composedPlay_ || frame < composedFrame_;
    int from = again ? -1 : composedFrame_;
    // A kept frame that covers the whole canvas hides the frames before it: when playback is
    // late, those are not drawn at all.
    for (int k = std::min(frame, int(cache_.size()) - 1); k > from + 1; --k)
        if (cache_[std::size_t(k)].rect == Rect{0, 0, width_, height_}) {
            from = k - 1;
            break;
        }
    bool pending = false;
    if (again || from != composedFrame_) {
        // The canvas keeps what it shows until the frame to start from is there; frame 0
        // covers the whole canvas, so starting again needs no clearing.
        if (!DrawFrame(std::uint32_t(from + 1), wait, pending))
            return pending ? Progress::waiting : Progress::reached;
        composedPlay_ = play;
        composedFrame_ = from + 1;
    } else if (!DrawNext(wait, pending)) {
        return pending ? Progress::waiting : Progress::reached;
    }
    while (composedFrame_ < frame) {
        if (timeUp && timeUp())
            return Progress::timeUp;
        if (!DrawNext(wait, pending))
            return pending ? Progress::waiting : Progress::reached;
    }
    return Progress::reached;
}

bool WebPFrameSource::DrawNext(bool wait, bool& pending) {
    if (!DrawFrame(std::uint32_t(composedFrame_ + 1), wait, pending))
        return false;
    ++composedFrame_;
    return true;
}

bool WebPFrameSource::WaitForFrame(int ms) {
    return !reader_ || reader_->WaitForPending(std::chrono::milliseconds(ms));
}

void WebPFrameSource::SetFrameReadyCallback(std::function<void()> ready) {
    ready_ = std::move(ready);
    if (reader_)
        reader_->SetOnReady(ready_);
}

Rect WebPFrameSource::TakeChangedRect() {
    return std::exchange(changedRect_, Rect());
}

std::int64_t WebPFrameSource::TakeReadingUs() {
    return std::exchange(readingUs_, 0);
}

} // namespace zoetrel
