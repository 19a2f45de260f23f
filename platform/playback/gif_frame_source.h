// GifFrameSource: a GIF file's frames, read ahead on a worker thread, cached, and composited.
#pragma once

#include "platform/playback/frame_cache.h"
#include "platform/playback/frame_source.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace gif {
class FrameReader;
}

namespace zoetrel {

class FileBytes;

/// Plays a GIF held in memory: the first frame is read when the file is opened, the others by
/// a FrameReader as playback reaches them, kept in a FrameCache while the budget allows, and
/// composited onto the canvas on the UI thread.
class GifFrameSource final : public FrameSource {
public:
    /// Maps the file and finds its first frame under `limits`; when it cannot be shown,
    /// Failure() says why and the source must not be played. `clock` (microseconds) times the
    /// waits for first reads.
    GifFrameSource(const std::filesystem::path& path, Clock clock, const gif::Limits& limits);
    ~GifFrameSource() override;

    const Error& Failure() const { return failure_; }

    CanvasView Canvas() const override;
    const zoetrel::Timeline& Timeline() const override { return timeline_; }
    const zoetrel::Timeline& StoredTimeline() const override { return stored_; }
    bool AllRead() const override { return allRead_; }
    zoetrel::LoopRule LoopRule() const override { return rule_; }
    bool ComposeTo(std::int64_t play, int frame) override;
    Progress ComposeToward(std::int64_t play, int frame,
                           const std::function<bool()>& timeUp) override;
    void SetFrameReadyCallback(std::function<void()> ready) override;
    bool WaitForFrame(int ms) override;
    void FinishFrame() override;
    int ComposedFrame() const override { return composedFrame_; }
    std::int64_t ComposedPlay() const override { return composedPlay_; }
    Rect TakeChangedRect() override;
    std::int64_t TakeReadingUs() override;
    bool FramesCached() const override { return cache_.Enabled() && cache_.Size() > 0; }
    bool Damaged() const override { return damaged_; }
    bool FileLost() const override { return lost_; }
    void SetInspecting(bool on) override;

private:
    /// Frame `index`, waiting for it to decode when `wait`; otherwise an empty view with
    /// `pending` set while it decodes. Empty, not pending: the file has no such frame.
    FrameView FrameAt(std::uint32_t index, bool wait, bool& pending);
    Progress Compose(std::int64_t play, int frame, bool wait, const std::function<bool()>& timeUp);
    /// Starts drawing a frame; Continue() draws it, in bands of rows while `timeUp` is given
    /// and says go on. False: time was up before the frame was whole.
    void Begin(const FrameView& frame);
    bool Continue(const std::function<bool()>& timeUp);
    /// Records frame `index` when it is read for the first time: its delay, and a copy in the
    /// cache while the budget allows. Returns the frame to composite.
    FrameView Keep(std::uint32_t index, const gif::Frame& frame);
    /// True when the frames read so far, up to `fileEnd` in the file, show that the whole file's
    /// frames will not fit the budget.
    bool CacheWillNotFit(std::size_t fileEnd) const;
    /// True when `bytes` more fit in what one picture may hold besides its canvases: the
    /// reader's buffers, the frames kept and the snapshots together.
    bool PictureHas(std::size_t bytes) const;
    /// With every frame in memory, the file and its decoder are no longer needed.
    void ReleaseFileWhenCached();
    void Open(const std::filesystem::path& path, const gif::Limits& limits);
    void StartReader(gif::Decoder decoder, const gif::Limits& limits);
    void ReleaseReader();
    void Restart();
    /// Goes back to the latest snapshot at or before `frame`; false when there is none.
    bool RestoreCheckpoint(int frame);
    /// While inspecting, snapshots the canvas every few frames, and each of the few frames just
    /// before `target` (where the next step back will want to be), within the frame budget.
    void MaybeCheckpoint(int target);
    void DropCheckpoints();

    struct Checkpoint {
        int frame = 0;
        gif::Compositor state; ///< the canvas and any disposal still due
        Rect previous;
        std::size_t bytes = 0;
    };
    /// Keeps a snapshot of the canvas now in `into`, unless `cap` or the budget refuses it.
    void Snapshot(std::vector<Checkpoint>& into, std::size_t& bytes, std::size_t cap);

    Clock clock_;
    Error failure_;
    std::shared_ptr<FileBytes> file_;
    std::unique_ptr<gif::FrameReader> reader_; ///< decodes the frames, from the first on
    std::function<void()> ready_;              ///< passed on to the reader
    bool allRead_ = false;
    zoetrel::Timeline timeline_; ///< played delays of the frames read so far
    zoetrel::Timeline stored_;   ///< their delays as stored
    zoetrel::LoopRule rule_;     ///< once all frames are known
    FrameCache cache_;

    gif::Compositor compositor_;
    std::int64_t composedPlay_ = 0;
    int composedFrame_ = -1;
    Rect changedRect_;  ///< canvas pixels changed since the last TakeChangedRect()
    Rect previousRect_; ///< the last frame drawn, whose disposal comes with the next
    Rect drawing_;      ///< the frame being drawn, until it is whole
    std::int64_t readingUs_ = 0;
    std::size_t readAheadBytes_ = 0; ///< the reader's buffers, taken from the frame budget
    std::size_t pictureRoom_ = 0;    ///< what the picture may hold besides its canvases
    bool damaged_ = false;
    bool lost_ = false; ///< frames known to be in the file can no longer be read
    bool inspecting_ = false;
    std::vector<Checkpoint> checkpoints_; ///< every few frames, in frame order
    std::size_t checkpointBytes_ = 0;
    std::vector<Checkpoint> recent_; ///< frames just before the last target, in frame order
    std::size_t recentBytes_ = 0;
};

} // namespace zoetrel
