// Player: plays a frame source by the deadline clock, in slices of the UI thread's time.
#include "platform/playback/player.h"

#include <algorithm>
#include <utility>

namespace zoetrel {

namespace {

// Composing stops after this much of a tick and goes on in the next one, so the UI thread keeps
// answering while a player catches up or composes large frames.
constexpr std::int64_t kComposeSliceUs = 10'000;
// A player behind its clock paints every few refreshes only: painting costs the UI thread time
// that composing the frames due needs more.
constexpr int kBehindPaintRefreshes = 3;
// How long opening a picture may wait for its first frame.
constexpr int kFirstFrameWaitMs = 50;

} // namespace

Player::Player(Clock now, std::int64_t paintIntervalUs, Hooks hooks)
    : now_(std::move(now)), hooks_(std::move(hooks)), clock_(paintIntervalUs) {}

Player::~Player() {
    // The source's decoding threads post to this player: they end first.
    source_.reset();
}

void Player::Load(std::unique_ptr<FrameSource> source) {
    PlanTick(-1);
    animate_ = false;
    clock_ = PlaybackClock(clock_.PaintInterval());
    behind_ = waitingForFrame_ = unpainted_ = lostReported_ = orderBuilt_ = held_ = false;
    settling_ = {};
    holdAsked_ = {};
    shownPosition_ = 0;
    source_ = std::move(source);
    source_->SetFrameReadyCallback([this] { hooks_.post([this] { OnFrameReady(); }); });
    // The first frame shows with the picture unless it takes longer to decode than a frame
    // should; then it shows when it is there.
    if (ComposeToward(0, 0, now_() + kComposeSliceUs) == FrameSource::Progress::waiting &&
        source_->WaitForFrame(kFirstFrameWaitMs))
        ComposeToward(0, 0, now_() + kComposeSliceUs);
    ReportChange();
}

CanvasView Player::Canvas() const {
    return source_ ? source_->Canvas() : CanvasView{};
}

CanvasView Player::WholeFrame() {
    if (!source_)
        return {};
    if (held_)
        return source_->Canvas(); // a hold is granted on a whole frame only
    // A giant frame may be half drawn between slices of playback, or a command's frame still
    // on its way: what is handed out is whole, and the one asked for.
    if (settling_.on) {
        if (settling_.toLast)
            while (!source_->AllRead())
                source_->ComposeTo(source_->ComposedPlay(), int(source_->Timeline().Size()));
        else
            source_->ComposeTo(settling_.play, settling_.frame);
        Settle();
    }
    source_->FinishFrame();
    return source_->Canvas();
}

void Player::ReportChange() {
    const Rect area = source_->TakeChangedRect();
    if (!area.Empty() && hooks_.changed)
        hooks_.changed(area);
}

void Player::PlayStateChanged() {
    if (hooks_.playStateChanged)
        hooks_.playStateChanged();
}

void Player::PlanTick(std::int64_t at) {
    plannedTick_ = at;
    // A held canvas wakes nothing: the tick planned runs when the hold ends.
    if (!manualTicks_ && !held_ && hooks_.wakeAt)
        hooks_.wakeAt(at);
}

void Player::HoldCanvas(std::function<void(const CanvasView& canvas)> use) {
    if (!source_ || held_ || holdAsked_)
        return;
    holdAsked_ = std::move(use);
    GrantHold();
    // A frame half drawn by playing is finished by the ticks, which come at once.
    if (holdAsked_ && !settling_.on && !waitingForFrame_ && plannedTick_ < 0)
        PlanTick(now_());
}

void Player::GrantHold() {
    if (!holdAsked_ || !source_ || settling_.on || source_->FrameHalfDrawn() ||
        source_->ComposedFrame() < 0)
        return;
    held_ = true;
    std::exchange(holdAsked_, {})(source_->Canvas());
}

void Player::ReleaseCanvas() {
    holdAsked_ = {};
    if (!held_)
        return;
    held_ = false;
    if (!manualTicks_ && plannedTick_ >= 0 && hooks_.wakeAt)
        hooks_.wakeAt(plannedTick_);
}

void Player::Restart() {
    // A frame held for inspection stays held at a new size: it is what the user is looking at.
    if (animate_ && !clock_.Paused())
        Start();
}

void Player::Start() {
    clock_.Start(now_());
    settling_ = {};
    shownPosition_ = 0;
    UpdateInspecting();
    PlanTick(-1);
    behind_ = false;
    // The first frame may still be decoding (a file read again from its start): the tick
    // that follows waits for it without holding the UI thread, unless nothing would tick.
    if (clock_.Speed() == 0) {
        settling_ = {true, 0, 0, false};
        Settle();
        return;
    }
    ComposeToward(0, 0, now_() + kComposeSliceUs);
    ReportChange();
    Tick();
}

void Player::SetPaused(bool value) {
    if (!source_ || value == clock_.Paused())
        return;
    const std::int64_t now = now_();
    if (value) {
        clock_.Pause(now);
        PlanTick(-1);
        UpdateInspecting();
        // A paused picture is inspected, saved and copied: it shows a whole frame. One half
        // drawn is finished in slices.
        if (source_->FrameHalfDrawn()) {
            settling_ = {true, source_->ComposedPlay(), source_->ComposedFrame() + 1, false};
            Settle();
        } else {
            ReportChange();
        }
    } else {
        // A frame still on its way is given up: playing goes on from the one shown.
        settling_ = {};
        clock_.ResumeAt(ShownStartUs(), now);
        UpdateInspecting();
        Tick();
    }
    PlayStateChanged();
}

void Player::Step(int delta) {
    if (!source_ || delta == 0)
        return;
    SetPaused(true);
    FrameSource& source = *source_;
    // While the last frame is still being looked for, it is where a step goes: a further step
    // waits for it.
    if (settling_.on && settling_.toLast)
        return;
    const std::int64_t play = settling_.on ? settling_.play : source.ComposedPlay();
    const int shown = settling_.on ? settling_.frame : std::max(source.ComposedFrame(), 0);
    int target = shown + delta;
    bool toLast = false;
    if (target < 0) {
        // Back from the first frame: the last one, so the whole file must be known.
        toLast = !source.AllRead();
        target = int(source.Timeline().Size()) - 1;
    } else if (target >= int(source.Timeline().Size()) && source.AllRead()) {
        target = 0;
    }
    // A step past the frames read so far reads on; when there is no such frame, it wraps to
    // the first (see Settle()).
    settling_ = {true, play, target, toLast};
    Settle();
}

void Player::Settle() {
    using Progress = FrameSource::Progress;
    PlanTick(-1);
    FrameSource& source = *source_;
    const std::int64_t sliceEnd = now_() + kComposeSliceUs;
    while (settling_.toLast && !source.AllRead()) {
        const Progress progress =
            ComposeToward(source.ComposedPlay(), int(source.Timeline().Size()), sliceEnd);
        if (progress == Progress::waiting)
            return; // the ready callback ticks
        if (progress == Progress::timeUp || (!source.AllRead() && now_() >= sliceEnd)) {
            PlanTick(now_());
            return;
        }
    }
    if (settling_.toLast) {
        settling_.toLast = false;
        settling_.frame = int(source.Timeline().Size()) - 1;
    }
    const Progress progress = ComposeToward(settling_.play, settling_.frame, sliceEnd);
    if (progress == Progress::waiting)
        return;
    if (progress == Progress::timeUp) {
        PlanTick(now_());
        return;
    }
    if (source.ComposedFrame() != settling_.frame && source.AllRead() &&
        settling_.frame >= int(source.Timeline().Size())) {
        // Stepped past the last frame: the first one follows it.
        settling_.frame = 0;
        Settle();
        return;
    }
    settling_ = {};
    // Reading on to find the frame may have drawn it already: what changed is reported however
    // it was drawn.
    ReportChange();
    if (clock_.Paused())
        PlayStateChanged();
    GrantHold();
}

std::int64_t Player::CurrentFrameTimeUs() const {
    if (!source_ || clock_.Speed() == 0)
        return 0;
    const std::size_t frame = std::size_t(std::max(source_->ComposedFrame(), 0));
    std::uint64_t startMs = source_->Timeline().StartMs(frame);
    if (Ordered() && orderBuilt_ && orderFrames_ == source_->Timeline().Size())
        startMs = order_.Times().StartMs(order_.PositionOf(std::uint32_t(frame), shownPosition_));
    return std::int64_t(startMs) * 1000 * 100 / clock_.Speed();
}

bool Player::Ordered() const {
    return source_ && (direction_ != Direction::forward || delayMode_ != DelayMode::browsers) &&
           source_->AllRead() && !source_->Timeline().Empty();
}

const PlayOrder& Player::Order() {
    const std::size_t frames = source_->Timeline().Size();
    if (!orderBuilt_ || orderFrames_ != frames) {
        const bool stored = delayMode_ == DelayMode::stored;
        // A stored 0 shows the frame for a screen refresh, rounded up to whole milliseconds.
        order_.Build(stored ? source_->StoredTimeline() : source_->Timeline(), direction_,
                     std::uint32_t((clock_.PaintInterval() + 999) / 1000));
        orderBuilt_ = true;
        orderFrames_ = frames;
    }
    return order_;
}

std::int64_t Player::ShownStartUs() {
    const std::int64_t play = source_->ComposedPlay();
    const auto frame = std::uint32_t(std::max(source_->ComposedFrame(), 0));
    if (Ordered()) {
        const PlayOrder& order = Order();
        shownPosition_ = order.PositionOf(frame, shownPosition_);
        return std::int64_t(play * order.Times().LengthMs() +
                            order.Times().StartMs(shownPosition_)) *
               1000;
    }
    const Timeline& timeline = source_->Timeline();
    return std::int64_t(play * timeline.LengthMs() + timeline.StartMs(frame)) * 1000;
}

LoopRule Player::Rule() const {
    return RuleOf(loopMode_, source_->LoopRule());
}

void Player::UpdateInspecting() {
    if (source_)
        source_->SetInspecting(clock_.Paused() || direction_ != Direction::forward);
}

void Player::SetLoopMode(LoopMode mode) {
    loopMode_ = mode;
    if (source_ && animate_ && !clock_.Paused())
        Tick();
}

void Player::SetDirection(Direction direction) {
    if (direction == direction_)
        return;
    ChangeOrder([&] { direction_ = direction; });
}

void Player::SetDelayMode(DelayMode mode) {
    if (mode == delayMode_)
        return;
    ChangeOrder([&] { delayMode_ = mode; });
}

void Player::ChangeOrder(const std::function<void()>& change) {
    // The frame shown stays, and the new order goes on from it.
    const bool playing = source_ && animate_ && !clock_.Paused();
    const std::int64_t now = now_();
    change();
    orderBuilt_ = false;
    if (!source_)
        return;
    UpdateInspecting();
    if (!playing)
        return;
    clock_.MoveTo(ShownStartUs(), now);
    Tick();
}

bool Player::Damaged() const {
    return source_ && source_->Damaged();
}

bool Player::FileLost() const {
    return source_ && source_->FileLost();
}

FrameSource::Progress Player::ComposeToward(std::int64_t play, int frame, std::int64_t sliceEnd) {
    using Progress = FrameSource::Progress;
    if (held_)
        return Progress::timeUp; // the caller plans a tick, which runs once the hold ends
    Progress progress =
        source_->ComposeToward(play, frame, [this, sliceEnd] { return now_() >= sliceEnd; });
    if (progress == Progress::waiting && waitForFrames_) {
        source_->ComposeTo(play, frame);
        progress = Progress::reached;
    }
    waitingForFrame_ = progress == Progress::waiting;
    return progress;
}

void Player::HoldWithinComposedPlay(std::int64_t now) {
    FrameSource& source = *source_;
    if (!source.AllRead())
        return;
    if (Ordered())
        return;
    const std::int64_t loopUs = std::int64_t(source.Timeline().LengthMs()) * 1000;
    const std::int64_t play = source.ComposedPlay();
    const std::uint32_t plays = Rule().plays;
    if (loopUs <= 0 || source.ComposedFrame() + 1 >= int(source.Timeline().Size()) ||
        (plays != 0 && play + 1 >= std::int64_t(plays)))
        return;
    const std::int64_t playEnd = (play + 1) * loopUs;
    const std::int64_t elapsed = clock_.Elapsed(now);
    if (elapsed < playEnd || clock_.Speed() == 0)
        return;
    // Ticks come a refresh apart, so one a little past a play's end is on time; one later than
    // that comes from a player that fell behind, though each tick reached its frame.
    const std::int64_t lateUs = (elapsed - playEnd) * 100 / clock_.Speed();
    if (behind_ || lateUs > 2 * clock_.PaintInterval())
        clock_.MoveTo(playEnd - 1, now);
}

void Player::OnFrameReady() {
    if (!waitingForFrame_ || !source_)
        return;
    waitingForFrame_ = false;
    if (source_->ComposedFrame() < 0) {
        // The first frame shows whether the picture plays or not.
        ComposeToward(0, 0, now_() + kComposeSliceUs);
        ReportChange();
        if (waitingForFrame_)
            return;
        GrantHold();
    }
    if (!animate_ && !settling_.on)
        return;
    if (manualTicks_)
        plannedTick_ = now_();
    else
        Tick();
}

void Player::Tick() {
    Advance();
    // A hold asked for while frames were on their way is granted once one shows whole.
    GrantHold();
}

void Player::Advance() {
    using Progress = FrameSource::Progress;
    PlanTick(-1);
    if (held_) {
        PlanTick(now_());
        return;
    }
    if (settling_.on && source_) {
        Settle();
        return;
    }
    if (holdAsked_ && source_ && source_->FrameHalfDrawn()) {
        // The frame being drawn is finished first, in slices, and handed to the hold.
        if (ComposeToward(source_->ComposedPlay(), source_->ComposedFrame() + 1,
                          now_() + kComposeSliceUs) != Progress::reached) {
            PlanTick(now_());
            return;
        }
        unpainted_ = false;
        ReportChange();
        PlanTick(now_());
        return;
    }
    if (!animate_ || !source_ || clock_.Paused() || clock_.Speed() == 0 ||
        source_->Timeline().Empty())
        return;
    FrameSource& source = *source_;
    source.TakeReadingUs(); // only this tick's first reads can make it late
    const std::int64_t now = now_();
    HoldWithinComposedPlay(now);
    const std::int64_t elapsed = clock_.Elapsed(now);
    const std::int64_t shownPlay = source.ComposedPlay();
    const int shownFrame = source.ComposedFrame();
    const std::int64_t sliceEnd = now + kComposeSliceUs;
    Due due;
    Progress progress = Progress::reached;
    const bool ordered = Ordered();
    if (ordered) {
        due = Order().Times().DueAt(Rule(), elapsed, 100);
        shownPosition_ = due.frame;
        progress = ComposeToward(due.play, int(order_.FrameAt(due.frame)), sliceEnd);
    }
    for (; !ordered;) {
        due = source.Timeline().DueAt(source.AllRead() ? Rule() : LoopRule{1}, elapsed, 100);
        if (source.AllRead() || !due.finished) {
            progress = ComposeToward(due.play, int(due.frame), sliceEnd);
            break;
        }
        // Past the frames read so far: read and draw the next one (or learn that there is
        // none). Drawing as it reads keeps the reader going forward, never back to the start.
        progress = ComposeToward(0, int(source.Timeline().Size()), sliceEnd);
        if (progress == Progress::reached && now_() >= sliceEnd)
            progress = Progress::timeUp;
        if (progress != Progress::reached)
            break;
    }
    // Short of a frame in a later play, the canvas still shows the last play: that one is
    // done with, and the next is under way.
    behind_ = progress != Progress::reached && source.ComposedPlay() == due.play;
    unpainted_ |= source.ComposedPlay() != shownPlay || source.ComposedFrame() != shownFrame;
    // Played in an order of its own, a frame on the way to the one due is a frame of another
    // moment: only the one due is shown.
    if (ordered && progress != Progress::reached)
        unpainted_ = false;
    // Short of the frame due, what was composed still shows every few refreshes: a player that
    // cannot keep up plays slower rather than standing still.
    if (unpainted_ && (!behind_ || clock_.CanPaint(now, kBehindPaintRefreshes))) {
        unpainted_ = false;
        clock_.Painted(now);
        ReportChange();
    }
    if (source.FileLost()) {
        // Nothing more can be shown: what is shown stays, and no tick comes until the user does
        // something.
        ReportChange();
        if (!lostReported_) {
            lostReported_ = true;
            PlayStateChanged();
        }
        return;
    }
    if (progress != Progress::reached) {
        // Out of time: go on as soon as the events waiting have been handled. Waiting for a
        // frame: its decoder says when it is there.
        if (progress == Progress::waiting)
            return;
        PlanTick(now_());
        return;
    }
    if (source.AllRead() && source.Timeline().Size() == 1)
        return;
    PlaybackClock::TickFacts facts;
    facts.due = due;
    facts.loopLengthMs = ordered ? order_.Times().LengthMs() : source.Timeline().LengthMs();
    facts.loopsKnown = source.AllRead();
    facts.plays = Rule().plays;
    facts.readingUs = source.TakeReadingUs();
    facts.now = facts.readingUs > 0 ? now_() : now;
    PlanTick(clock_.NextTick(facts));
}

void Player::SetAnimate(bool value) {
    if (animate_ == value)
        return;
    animate_ = value;
    if (!source_)
        return;
    if (clock_.Paused()) {
        // Stopping and starting again (a new speed) keeps a held frame held, where it is; the
        // caption's times follow the new speed.
        if (value)
            PlayStateChanged();
        return;
    }
    if (value) {
        Start();
        return;
    }
    PlanTick(-1);
    clock_.Start(now_()); // forgets the position
    source_->SetInspecting(false);
    // The first frame is shown from the next turn of the event loop on: a new speed starts
    // playing again at once, and so needs none of it.
    settling_ = {true, 0, 0, false};
    if (waitForFrames_)
        Settle();
    else
        PlanTick(now_());
}

void Player::SetSpeed(int value) {
    value = std::clamp(value, 0, 1000);
    if (value == clock_.Speed())
        return;
    // The position in the file's own time is kept, so a new speed neither jumps nor restarts.
    clock_.SetSpeed(value, now_());
    Tick();
}

int Player::CurrentFrame() const {
    return source_ ? std::max(source_->ComposedFrame(), 0) : 0;
}

int Player::CurrentLoop() const {
    return source_ ? int(source_->ComposedPlay()) : 0;
}

int Player::FrameCount() const {
    return source_ ? int(source_->Timeline().Size()) : 0;
}

bool Player::AllFramesRead() const {
    return source_ && source_->AllRead();
}

bool Player::FramesCached() const {
    return source_ && source_->FramesCached();
}

void Player::SetClockForTesting(Clock now) {
    if (hooks_.wakeAt)
        hooks_.wakeAt(-1);
    now_ = std::move(now);
    manualTicks_ = true;
    waitForFrames_ = true;
}

} // namespace zoetrel
