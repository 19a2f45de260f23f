// FrameSource: the frames of one animated picture, composited on demand, whatever its format.
#pragma once

#include "platform/playback/animation.h"
#include "platform/playback/outcome.h"

#include <cstdint>
#include <functional>

namespace zoetrel {

/// The monotonic clock a source times its waits with, in microseconds.
using Clock = std::function<std::int64_t()>;

/// What a player plays: a canvas that shows any frame of any play on request, and the frames'
/// timing. A source reads its file as playback reaches the frames, so the timeline grows until
/// AllRead(). Only the UI thread calls it; a source may read and decode ahead on threads of its
/// own, within the process's frame budget.
class FrameSource {
public:
    FrameSource() = default;
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;
    virtual ~FrameSource() = default;

    /// The canvas, premultiplied ARGB at the picture's natural size. It shares the source's
    /// memory: valid until the next ComposeTo().
    virtual CanvasView Canvas() const = 0;

    /// The played delays of the frames read so far: short delays as browsers play them.
    virtual const zoetrel::Timeline& Timeline() const = 0;
    /// The delays of the same frames as the file stores them, 0 included.
    virtual const zoetrel::Timeline& StoredTimeline() const { return Timeline(); }
    /// True once every frame has been read; then LoopRule() holds.
    virtual bool AllRead() const = 0;
    virtual zoetrel::LoopRule LoopRule() const = 0;

    /// Makes the canvas show frame `frame` of play `play` (both from 0). Asking for the frame
    /// after the last one read reads it; past the end of the file the canvas stays on the last
    /// frame. Returns true when the canvas changed.
    virtual bool ComposeTo(std::int64_t play, int frame) = 0;
    /// How far ComposeToward() got.
    enum class Progress {
        reached, ///< the canvas shows the frame asked for (or the last one, past the end)
        timeUp,  ///< `timeUp` said stop before it got there
        waiting, ///< a frame on the way is still being decoded; the ready callback will say
    };
    /// As ComposeTo(), but without waiting for frames still being decoded, and only until
    /// `timeUp()` (asked after each frame, and each band of rows of a large one) says stop: a
    /// player that must not keep the UI thread waiting composes in slices. Short of the frame,
    /// ComposedFrame() tells how far it got; the canvas shows a whole frame unless time was up
    /// in the middle of one (see FinishFrame()). A source that decodes on the caller's thread
    /// composes the whole way.
    virtual Progress ComposeToward(std::int64_t play, int frame,
                                   const std::function<bool()>& timeUp) {
        (void)timeUp;
        ComposeTo(play, frame);
        return Progress::reached;
    }
    /// Finishes drawing a frame ComposeToward() left half drawn when its time was up, so that
    /// the canvas shows a whole frame (ComposedFrame() + 1, then).
    virtual void FinishFrame() {}
    /// Waits up to `ms` for the frame ComposeToward() stopped at; true once it is there.
    virtual bool WaitForFrame(int ms) {
        (void)ms;
        return true;
    }
    /// Runs on any thread when a frame ComposeToward() waited for is ready; it may only post
    /// work to the UI thread.
    virtual void SetFrameReadyCallback(std::function<void()> ready) { (void)ready; }
    /// The frame and play the canvas shows; frame -1 before anything is drawn.
    virtual int ComposedFrame() const = 0;
    virtual std::int64_t ComposedPlay() const = 0;

    /// The canvas area changed since the last call.
    virtual Rect TakeChangedRect() = 0;
    /// Microseconds spent since the last call waiting for frames read for the first time.
    virtual std::int64_t TakeReadingUs() = 0;
    /// True while every frame read so far is kept in memory.
    virtual bool FramesCached() const = 0;
    /// True once reading has ended on damage: the frames read are all there is to show.
    virtual bool Damaged() const { return false; }
    /// True once the file changed under the source (another program cut or rewrote it) while
    /// frames it does not keep were still to be read: the canvas keeps what it shows, and
    /// nothing more can be shown.
    virtual bool FileLost() const { return false; }
    /// While on, the source may keep snapshots of the canvas so that going back a frame costs
    /// a few frames' compositing rather than all of them from the first.
    virtual void SetInspecting(bool on) { (void)on; }
};

} // namespace zoetrel
