// WebPFrameSource: an animated WebP file's frames, decoded by libwebp, kept within the budget.
#pragma once

#include "gif/gif.h"
#include "platform/playback/frame_source.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

struct WebPAnimDecoder;

namespace zoetrel {

/// Frames of an animated WebP beyond this many are not played: libwebp finds each frame by
/// walking a list from the first, so one loop costs time in the square of the frame count.
inline constexpr std::uint32_t kMaxWebPFrames = 20'000;

/// What the first bytes of a file say it is: a WebP at all, and then a still picture or an
/// animation (its extended header announces one). 21 bytes tell; fewer tell "not a WebP".
enum class WebPKind { none, still, animated };
WebPKind WebPKindOf(std::span<const std::uint8_t> head);

/// Plays an animated WebP held in memory. libwebp's animation decoder composites each frame
/// (blending and disposal as libwebp applies them) onto its own canvas, which is shown as it
/// is; this source keeps the area each frame changed while the process's frame budget allows,
/// all frames or none, and draws kept frames onto a canvas of its own. Without them, each loop
/// decodes again from the start.
class WebPFrameSource final : public FrameSource {
public:
    /// Reads the file and decodes its first frame; when it cannot be shown, Failure() says why
    /// and the source must not be played. `clock` (microseconds) times first reads. `limits`
    /// bound the canvas and what libwebp may allocate for it, as for GIFs.
    WebPFrameSource(const std::filesystem::path& path, Clock clock, const gif::Limits& limits);
    /// The same from bytes in memory.
    WebPFrameSource(std::vector<std::uint8_t> bytes, Clock clock, const gif::Limits& limits);
    ~WebPFrameSource() override;

    const Error& Failure() const { return failure_; }

    CanvasView Canvas() const override;
    const zoetrel::Timeline& Timeline() const override { return timeline_; }
    const zoetrel::Timeline& StoredTimeline() const override { return stored_; }
    bool AllRead() const override { return allRead_; }
    zoetrel::LoopRule LoopRule() const override { return rule_; }
    bool ComposeTo(std::int64_t play, int frame) override;
    int ComposedFrame() const override { return composedFrame_; }
    std::int64_t ComposedPlay() const override { return composedPlay_; }
    Rect TakeChangedRect() override;
    std::int64_t TakeReadingUs() override;
    bool FramesCached() const override { return cacheEnabled_ && !cache_.empty(); }

    /// Bytes of decoded pixels kept now (counted against the frame budget).
    std::size_t CachedBytes() const { return cachedBytes_; }

private:
    /// A frame as the container describes it, read once when the file opens.
    struct FrameFacts {
        Rect rect;
        bool disposeToBackground = false;
        std::uint32_t delayMs = 100;
        std::uint32_t storedMs = 0;
    };
    /// The canvas area frame k changed, and its pixels: as indices into a palette when the
    /// area has at most 256 colours (as a WebP made from a GIF has), a quarter of the bytes.
    struct Patch {
        Rect rect;
        std::vector<std::uint32_t> pixels; ///< whole colours, or the palette
        std::vector<std::uint8_t> indices; ///< empty: `pixels` holds the area itself
        std::size_t Bytes() const { return pixels.size() * 4 + indices.size(); }
    };
    struct DecoderDeleter {
        void operator()(WebPAnimDecoder* decoder) const;
    };

    void Open(const gif::Limits& limits);
    std::uint32_t* CanvasRow(int y) { return canvas_.get() + std::size_t(y) * std::size_t(width_); }
    /// Makes the canvas shown our own, with what libwebp's shows when `keepShown`; false without
    /// the memory for it.
    bool OwnCanvas(bool keepShown);
    /// Draws kept frame `index` onto our canvas.
    void DrawKept(std::uint32_t index);
    /// Draws kept frames onto our canvas until it shows `frame`, from the last that covers it.
    void DrawKeptUpTo(int frame);
    /// Decodes frame `index` and draws its area onto the canvas; false when it cannot.
    bool DecodeOnto(std::uint32_t index);
    /// Draws frame `index`, from the cache or the decoder; false past the frames there are.
    bool DrawFrame(std::uint32_t index);
    void Keep(std::uint32_t index, const Rect& area);
    void DropCache();
    Rect AreaChangedBy(std::uint32_t index) const;

    Clock clock_;
    Error failure_;
    std::vector<std::uint8_t> bytes_; ///< the file (repaired when truncated), while needed
    std::unique_ptr<WebPAnimDecoder, DecoderDeleter> decoder_;
    std::uint32_t decoderNext_ = 0; ///< the frame the decoder gives next
    std::vector<FrameFacts> facts_;
    bool allRead_ = false;
    zoetrel::Timeline timeline_;
    zoetrel::Timeline stored_;
    zoetrel::LoopRule rule_;
    std::vector<Patch> cache_;
    std::size_t cachedBytes_ = 0;
    std::uint64_t cachedPixels_ = 0; ///< of the areas kept
    std::uint64_t totalPixels_ = 0;  ///< of the areas all frames change
    bool cacheEnabled_ = true;

    /// Premultiplied ARGB, width_ × height_: libwebp's canvas while frames come from the
    /// decoder, ours (canvas_) once kept frames are drawn.
    const std::uint32_t* shown_ = nullptr;
    std::unique_ptr<std::uint32_t[]> canvas_; ///< null until kept frames are drawn
    int width_ = 0;
    int height_ = 0;
    std::int64_t composedPlay_ = 0;
    int composedFrame_ = -1;
    Rect changedRect_;
    std::int64_t readingUs_ = 0;
};

} // namespace zoetrel
