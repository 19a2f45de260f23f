// PatchFrameSource: an animation whose frames decode one by one, kept within the budget.
#pragma once

#include "gif/gif.h"
#include "platform/playback/frame_source.h"
#include "platform/playback/patch_frame_reader.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace zoetrel {

/// What WebP and APNG share: the file's bytes in memory, frames that each decode on their own,
/// composited a few ahead on the reader's threads; the area each frame changed is drawn onto
/// this source's canvas on the UI thread, and kept while the process's frame budget allows,
/// all frames or none. Without them, each loop decodes again from the start. A kind derives
/// from it, reads its container and calls Begin().
class PatchFrameSource : public FrameSource {
public:
    ~PatchFrameSource() override;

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
    bool Damaged() const override { return damaged_; }

    /// Bytes of decoded pixels kept now (counted against the frame budget).
    std::size_t CachedBytes() const { return cachedBytes_; }
    /// Bytes taken from the frame budget for the frames decoded ahead, while they are.
    std::size_t ReadAheadBytes() const { return readAheadBytes_; }

protected:
    /// Reads the file into Bytes(), refusing one larger than `limits` let a picture be; a file
    /// that cannot be read leaves Failure() set.
    PatchFrameSource(const std::filesystem::path& path, Clock clock, const gif::Limits& limits);
    /// The same from bytes in memory.
    PatchFrameSource(std::vector<std::uint8_t> bytes, Clock clock);

    /// A frame's timing as the container gives it.
    struct FrameTiming {
        std::uint32_t delayMs = 100; ///< as played
        std::uint32_t storedMs = 0;  ///< as stored
    };

    /// Starts playing: `frames` (within a width × height canvas), decoded by `decode`, which
    /// may read Bytes() until the reader is let go. `damaged`: the container ended early or
    /// broke off, so the frames given are all there is. `threads`: decoding workers (0: as many
    /// as the machine has; 1 for frames that must decode in order). Waits a moment for the
    /// first frame (ComposedFrame() is -1 until it is drawn); Failure() says when nothing can
    /// be shown.
    void Begin(int width, int height, zoetrel::LoopRule rule, std::vector<FrameLayout> frames,
               std::vector<FrameTiming> timing, FrameDecoder decode, bool damaged,
               unsigned threads = 0);
    void Fail(Error error) { failure_ = std::move(error); }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    void StartReader(std::vector<FrameLayout> frames, FrameDecoder decode, std::vector<Rect> areas,
                     unsigned threads);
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

    Clock clock_;
    Error failure_;
    std::vector<std::uint8_t> bytes_; ///< the file, while the reader needs it
    std::vector<FrameTiming> timing_;
    bool allRead_ = false;
    bool damaged_ = false;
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
    std::unique_ptr<PatchFrameReader> reader_;
};

/// Bytes a canvas of `pixels` costs besides the frames decoded ahead (which come from the
/// frame budget): our canvas and the compositing thread's, a frame as it decodes, and the
/// decoder's own buffers while it decodes one (about a frame's pixels and an alpha plane).
inline std::uint64_t PatchCanvasBytes(std::uint64_t pixels) {
    return pixels * (3 * 4 + 4 + 1);
}

} // namespace zoetrel
