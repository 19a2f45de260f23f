// WebPFrameSource: an animated WebP file's frames, decoded by libwebp, kept within the budget.
#pragma once

#include "gif/gif.h"
#include "platform/playback/frame_source.h"
#include "platform/playback/webp_frame_reader.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace zoetrel {

/// Frames of an animated WebP beyond this many are not played: libwebp finds each frame by
/// walking a list from the first, so one loop costs time in the square of the frame count.
inline constexpr std::uint32_t kMaxWebPFrames = 20'000;

/// What the first bytes of a file say it is: a WebP at all, and then a still picture or an
/// animation (its extended header announces one). 21 bytes tell; fewer tell "not a WebP".
enum class WebPKind { none, still, animated };
WebPKind WebPKindOf(std::span<const std::uint8_t> head);

/// Plays an animated WebP held in memory. libwebp's animation decoder composites each frame
/// (blending and disposal as libwebp applies them) a few frames ahead, on the reader's thread;
/// the area each frame changed is drawn onto this source's canvas on the UI thread, and kept
/// while the process's frame budget allows, all frames or none. Without them, each loop
/// decodes again from the start.
class WebPFrameSource final : public FrameSource {
public:
    /// Reads the file and starts decoding, waiting a moment for the first frame (ComposedFrame()
    /// is -1 until it is drawn); when the file cannot be shown, Failure() says why and the source
    /// must not be played. `clock` (microseconds) times first reads. `limits`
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
    Progress ComposeToward(std::int64_t play, int frame,
                           const std::function<bool()>& timeUp) override;
    bool WaitForFrame(int ms) override;
    void SetFrameReadyCallback(std::function<void()> ready) override;
    int ComposedFrame() const override { return composedFrame_; }
    std::int64_t ComposedPlay() const override { return composedPlay_; }
    Rect TakeChangedRect() override;
    std::int64_t TakeReadingUs() override;
    bool FramesCached() const override { return cacheEnabled_ && !cache_.empty(); }

    /// Bytes of decoded pixels kept now (counted against the frame budget).
    std::size_t CachedBytes() const { return cachedBytes_; }
    /// Bytes taken from the frame budget for the frames decoded ahead, while they are.
    std::size_t ReadAheadBytes() const { return readAheadBytes_; }

private:
    /// A frame as the container describes it, read once when the file opens.
    struct FrameFacts {
        Rect rect;
        bool disposeToBackground = false;
        std::uint32_t delayMs = 100;
        std::uint32_t storedMs = 0;
    };

    void Open(const gif::Limits& limits);
    void StartReader(std::vector<WebPFrameData> frames, std::vector<Rect> areas);
    void ReleaseReader();
    Progress Compose(std::int64_t play, int frame, bool wait, const std::function<bool()>& timeUp);
    /// Draws frame `index` onto the canvas, kept or from the reader, waiting for it when
    /// `wait`; false when it is not drawn: still decoding (`pending`), or no such frame.
    bool DrawFrame(std::uint32_t index, bool wait, bool& pending);
    /// Draws the frame after the one composed; false as DrawFrame() says.
    bool DrawNext(bool wait, bool& pending);
    /// Keeps a frame read for the first time while the budget allows, all frames or none.
    void Keep(std::unique_ptr<Patch> patch);
    void DropCache();
    Rect AreaChangedBy(std::uint32_t index) const;

    Clock clock_;
    Error failure_;
    std::vector<std::uint8_t> bytes_; ///< the file (repaired when truncated), while needed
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

    /// Premultiplied ARGB, width_ × height_, drawn from the frames' patches.
    struct FreeDeleter {
        void operator()(std::uint32_t* pixels) const { std::free(pixels); }
    };
    std::unique_ptr<std::uint32_t[], FreeDeleter> canvas_;
    int width_ = 0;
    int height_ = 0;
    std::int64_t composedPlay_ = 0;
    int composedFrame_ = -1;
    Rect changedRect_;
    std::int64_t readingUs_ = 0;
    std::function<void()> ready_;
    std::size_t readAheadBytes_ = 0; ///< taken from the frame budget for the reader
    /// Decodes the frames ahead; it reads bytes_, so it goes first.
    std::unique_ptr<WebPFrameReader> reader_;
};

} // namespace zoetrel
