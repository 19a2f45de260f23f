// Player: plays a frame source by the deadline clock: tick, step, pause and catch-up, no toolkit.
#pragma once

#include "platform/playback/frame_source.h"
#include "platform/playback/play_order.h"
#include "platform/playback/playback_clock.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zoetrel {

/// Plays one animation at a time. Time comes in through the clock it is given (microseconds)
/// and through Tick(); what it shows goes out through its hooks: the canvas area that changed,
/// the wall time at which it wants its next tick, and play-state changes. It runs on one thread
/// (the UI thread); the source's decoding threads reach it only through `post`.
class Player {
public:
    struct Hooks {
        /// The canvas changed in `area`: repaint that.
        std::function<void(const Rect& area)> changed;
        /// Paused, resumed, stepped or started again.
        std::function<void()> playStateChanged;
        /// Call Tick() at this time on the player's clock (at once when it has passed); -1: no
        /// tick is planned. Not called while ticks are manual (SetClockForTesting).
        std::function<void(std::int64_t at)> wakeAt;
        /// Runs `work` later on the player's thread; called from any thread.
        std::function<void(std::function<void()> work)> post;
    };

    /// `paintIntervalUs`: the screen's refresh period; frames due faster are not painted.
    Player(Clock now, std::int64_t paintIntervalUs, Hooks hooks);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    /// Plays `source` from now on, stopped, showing its first frame (waiting a little for it).
    void Load(std::unique_ptr<FrameSource> source);
    bool Loaded() const { return source_ != nullptr; }
    /// The canvas shown; empty before Load().
    CanvasView Canvas() const;
    /// The canvas shown, a frame half drawn between slices finished first.
    CanvasView WholeFrame();

    bool Animate() const { return animate_; }
    /// false stops playback and forgets its position; true starts from the first frame;
    /// assigning the current value does nothing. While paused, both keep the frame held.
    void SetAnimate(bool value);
    int Speed() const { return clock_.Speed(); }
    /// Percent, clamped to 0..1000; the position in the file's own time is kept.
    void SetSpeed(int value);
    /// Playback starts again from the first frame, if it is on and not paused.
    void Restart();

    bool Paused() const { return clock_.Paused(); }
    /// Holds the frame shown, exactly (true), or plays on from it (false): that frame then gets
    /// its whole delay again. Only loading a picture ends a pause besides this.
    void SetPaused(bool value);
    /// Pauses, then shows the next frame (`delta` 1) or the previous one (-1), wrapping at both
    /// ends; the canvas is exactly what playing shows for that frame.
    void Step(int delta);

    /// How many times it plays: as the file says (the default), forever or once. Playback goes
    /// on from where it is.
    void SetLoopMode(LoopMode mode);
    LoopMode GetLoopMode() const { return loopMode_; }
    /// Forward (the default), reverse or ping-pong, from the frame shown. The frames of a play
    /// are shown in that order, each for its own delay, once the whole file is known (the first
    /// play reads it forward).
    void SetDirection(Direction direction);
    Direction GetDirection() const { return direction_; }
    /// The delays as browsers play them (the default) or as the file stores them (a 0 ms frame
    /// for one screen refresh), once the whole file is known, from the frame shown.
    void SetDelayMode(DelayMode mode);
    DelayMode GetDelayMode() const { return delayMode_; }

    /// Hands the canvas to `use` once it shows a whole frame, the one a command asked for: at
    /// once, or from the tick that finishes a frame half drawn. From then on nothing is composed
    /// until ReleaseCanvas(), so the canvas may be read on another thread meanwhile; ticks and
    /// commands wait, and playback then catches up as after any delay. Does nothing while a hold
    /// is asked for or granted; Load() ends both.
    void HoldCanvas(std::function<void(const CanvasView& canvas)> use);
    /// Ends a hold, granted or still asked for.
    void ReleaseCanvas();

    /// Shows the frame due now, within a slice of time, and plans the next tick.
    void Tick();
    /// When the next tick is planned, on the player's clock; -1 when none is.
    std::int64_t NextTick() const { return plannedTick_; }

    int CurrentFrame() const;
    int CurrentLoop() const;
    int FrameCount() const;
    bool AllFramesRead() const;
    bool FramesCached() const;
    bool Damaged() const;
    /// True once the file changed while frames were still to be read from it: playback stands
    /// on what it shows (see FrameSource::FileLost()).
    bool FileLost() const;
    /// When the frame shown starts within its play, in microseconds at the current speed.
    std::int64_t CurrentFrameTimeUs() const;

    /// Test seam: a replacement clock; ticks become manual (NextTick() says when) and wait for
    /// frames still being decoded, so that what a tick shows does not depend on the threads.
    void SetClockForTesting(Clock now);
    /// Test seam: false lets ticks go on without frames still being decoded, as on the real
    /// clock.
    void SetWaitForFramesForTesting(bool wait) { waitForFrames_ = wait; }

private:
    void Start();
    /// The tick's work: the frame due, or the one a command or a hold waits for.
    void Advance();
    /// True when frames play in an order of their own (see SetDirection()).
    bool Ordered() const;
    /// The order for the frames known now, built when they or the direction changed.
    const PlayOrder& Order();
    /// Where in its play the frame shown starts, in microseconds at speed 100.
    std::int64_t ShownStartUs();
    /// The loop rule in force.
    LoopRule Rule() const;
    /// Makes `change` to the order frames play in, going on from the frame shown.
    void ChangeOrder(const std::function<void()>& change);
    /// Decoders may keep snapshots to go back quickly: while paused, or playing backwards.
    void UpdateInspecting();
    /// Composes toward a frame within the tick's slice of time (see FrameSource::ComposeToward).
    FrameSource::Progress ComposeToward(std::int64_t play, int frame, std::int64_t sliceEnd);
    /// A player behind its clock finishes the play it is in before the next one starts, so
    /// that no frame of it is left out for good however slow composing is.
    void HoldWithinComposedPlay(std::int64_t now);
    void OnFrameReady();
    /// Shows the frame a command asked for while nothing plays (a step, a stop), within a slice
    /// of time; what is left goes on in the next ticks, so that no command holds the UI thread.
    void Settle();
    /// Reports the canvas area changed since the last report, if any.
    void ReportChange();
    void PlanTick(std::int64_t at);
    void PlayStateChanged();
    /// Grants the hold asked for if the canvas shows a whole frame now.
    void GrantHold();

    Clock now_;
    Hooks hooks_;
    std::unique_ptr<FrameSource> source_; ///< null until a file is loaded
    PlaybackClock clock_;
    bool animate_ = false;
    bool manualTicks_ = false;
    std::int64_t plannedTick_ = -1; ///< when Tick() is due to run next, or -1
    bool waitForFrames_ = false;    ///< manual ticks wait for frames being decoded
    bool behind_ = false;           ///< the last tick fell short of the frame due in its play
    bool waitingForFrame_ = false;  ///< ...because a frame was still being decoded
    bool unpainted_ = false;        ///< the canvas changed since the last paint
    bool lostReported_ = false;     ///< playStateChanged told that the file was lost
    LoopMode loopMode_ = LoopMode::asFile;
    Direction direction_ = Direction::forward;
    DelayMode delayMode_ = DelayMode::browsers;
    /// The frame a command asked for while nothing plays, until it is shown.
    struct Settling {
        bool on = false;
        std::int64_t play = 0;
        int frame = 0;
        bool toLast = false; ///< the last frame, once reading finds it
    };
    Settling settling_;
    std::function<void(const CanvasView&)> holdAsked_; ///< HoldCanvas() waits for a whole frame
    bool held_ = false;                                ///< nothing is composed until released
    PlayOrder order_;
    bool orderBuilt_ = false;
    std::size_t orderFrames_ = 0;   ///< the frames known when order_ was built
    std::size_t shownPosition_ = 0; ///< the position in order_ of the frame shown
};

} // namespace zoetrel
