// TGIFImage: plays an animation by a deadline clock on a timer of the UI thread.
#include "platform/gif_image.h"

#include "platform/frame_budget.h"
#include "platform/gif_frame_source.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <chrono>

namespace {

std::int64_t SteadyNowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Frames due faster than the screen can show them are composited but not painted.
std::int64_t PaintIntervalUs() {
    double rate = 60.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        if (screen->refreshRate() >= 1.0)
            rate = screen->refreshRate();
    return std::int64_t(1e6 / rate);
}

// Composing stops after this much of a tick and goes on in the next one, so the UI thread keeps
// answering while a player catches up or composes large frames.
constexpr std::int64_t kComposeSliceUs = 10'000;
// How long opening a picture may wait for its first frame.
constexpr int kFirstFrameWaitMs = 50;

} // namespace

TGIFImage::TGIFImage(QObject* parent)
    : TGraphic(parent), clock_(PaintIntervalUs()), timer_(new QTimer(this)), now_(SteadyNowUs) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
}

TGIFImage::~TGIFImage() {
    // The source's decoding threads post to this object: they end first.
    source_.reset();
}

int TGIFImage::Width() const {
    return source_ ? source_->Canvas().width() : 0;
}

int TGIFImage::Height() const {
    return source_ ? source_->Canvas().height() : 0;
}

void TGIFImage::LoadFromFile(const QString& path) {
    std::unique_ptr<zoetrel::FrameSource> loaded = OpenSource(path, [this] { return now_(); });
    timer_->stop();
    plannedTick_ = -1;
    animate_ = false;
    clock_ = zoetrel::PlaybackClock(clock_.PaintInterval());
    behind_ = waitingForFrame_ = unpainted_ = false;
    source_ = std::move(loaded);
    source_->SetFrameReadyCallback([this] {
        QMetaObject::invokeMethod(
            this, [this] { OnFrameReady(); }, Qt::QueuedConnection);
    });
    // The first frame shows with the picture unless it takes longer to decode than a frame
    // should; then it shows when it is there.
    if (ComposeToward(0, 0, now_() + kComposeSliceUs) == zoetrel::FrameSource::Progress::waiting &&
        source_->WaitForFrame(kFirstFrameWaitMs))
        ComposeToward(0, 0, now_() + kComposeSliceUs);
    fileName_ = path;
    ReportChange();
}

std::unique_ptr<zoetrel::FrameSource> TGIFImage::OpenSource(const QString& path,
                                                            std::function<std::int64_t()> clock) {
    return std::make_unique<zoetrel::GifFrameSource>(path, std::move(clock));
}

void TGIFImage::ReportChange() {
    const QRect area = source_->TakeChangedRect();
    if (!area.isEmpty())
        emit changed(area);
}

void TGIFImage::Draw(QPainter& painter, const QRectF& target) {
    if (!source_)
        return;
    const QImage& canvas = source_->Canvas();
    if (target.size().toSize() == canvas.size()) {
        painter.drawImage(target.topLeft(), canvas);
        return;
    }
    // Scaled by the painter, not into a cached copy: the control repaints only the changed
    // part, so a small change costs a small repaint at any size (a cached copy would scale the
    // whole canvas again for each frame).
    painter.drawImage(target, canvas);
}

void TGIFImage::DrawSizeChanged() {
    if (animate_)
        Start();
}

void TGIFImage::Start() {
    const bool wasPaused = clock_.Paused();
    clock_.Start(now_());
    source_->SetInspecting(false);
    timer_->stop();
    behind_ = false;
    // The first frame may still be decoding (a file read again from its start): the tick
    // that follows waits for it without holding the UI thread, unless nothing would tick.
    if (clock_.Speed() == 0)
        source_->ComposeTo(0, 0);
    else
        ComposeToward(0, 0, now_() + kComposeSliceUs);
    ReportChange();
    Tick();
    if (wasPaused)
        emit playStateChanged();
}

bool TGIFImage::Paused() const {
    return clock_.Paused();
}

void TGIFImage::SetPaused(bool value) {
    if (!source_ || value == clock_.Paused())
        return;
    const std::int64_t now = now_();
    if (value) {
        clock_.Pause(now);
        timer_->stop();
        plannedTick_ = -1;
        // A paused picture is inspected, saved and copied: it shows a whole frame.
        source_->FinishFrame();
        ReportChange();
        source_->SetInspecting(true);
    } else {
        const gif::Timeline& timeline = source_->Timeline();
        const std::int64_t play = source_->ComposedPlay();
        const std::size_t frame = std::size_t(std::max(source_->ComposedFrame(), 0));
        const std::int64_t start =
            std::int64_t(play * timeline.length_ms() + timeline.start_ms(frame)) * 1000;
        clock_.ResumeAt(start, now);
        source_->SetInspecting(false);
        Tick();
    }
    emit playStateChanged();
}

void TGIFImage::Step(int delta) {
    if (!source_ || delta == 0)
        return;
    SetPaused(true);
    zoetrel::FrameSource& source = *source_;
    const std::int64_t play = source.ComposedPlay();
    const int shown = std::max(source.ComposedFrame(), 0);
    int target = shown + delta;
    if (target < 0) {
        // Back from the first frame: the last one, so the whole file must be known.
        while (!source.AllRead())
            source.ComposeTo(play, int(source.Timeline().size()));
        target = int(source.Timeline().size()) - 1;
    } else if (target >= int(source.Timeline().size()) && !source.AllRead()) {
        source.ComposeTo(play, target);
        if (source.ComposedFrame() != target)
            target = 0; // there was no such frame
    } else if (target >= int(source.Timeline().size())) {
        target = 0;
    }
    if (source.ComposeTo(play, target))
        ReportChange();
    emit playStateChanged();
}

std::int64_t TGIFImage::CurrentFrameTimeUs() const {
    if (!source_ || clock_.Speed() == 0)
        return 0;
    const std::size_t frame = std::size_t(std::max(source_->ComposedFrame(), 0));
    return std::int64_t(source_->Timeline().start_ms(frame)) * 1000 * 100 / clock_.Speed();
}

bool TGIFImage::Damaged() const {
    return source_ && source_->Damaged();
}

QString TGIFImage::FileName() const {
    return fileName_;
}

zoetrel::FrameSource::Progress TGIFImage::ComposeToward(std::int64_t play, int frame,
                                                        std::int64_t sliceEnd) {
    using Progress = zoetrel::FrameSource::Progress;
    Progress progress =
        source_->ComposeToward(play, frame, [this, sliceEnd] { return now_() >= sliceEnd; });
    if (progress == Progress::waiting && waitForFrames_) {
        source_->ComposeTo(play, frame);
        progress = Progress::reached;
    }
    waitingForFrame_ = progress == Progress::waiting;
    return progress;
}

void TGIFImage::HoldWithinComposedPlay(std::int64_t now) {
    zoetrel::FrameSource& source = *source_;
    if (!source.AllRead())
        return;
    const std::int64_t loopUs = std::int64_t(source.Timeline().length_ms()) * 1000;
    const std::int64_t play = source.ComposedPlay();
    const std::uint32_t plays = source.LoopRule().plays;
    if (loopUs <= 0 || source.ComposedFrame() + 1 >= int(source.Timeline().size()) ||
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

void TGIFImage::OnFrameReady() {
    if (!waitingForFrame_ || !source_)
        return;
    waitingForFrame_ = false;
    if (source_->ComposedFrame() < 0) {
        // The first frame shows whether the picture plays or not.
        ComposeToward(0, 0, now_() + kComposeSliceUs);
        ReportChange();
        if (waitingForFrame_)
            return;
    }
    if (!animate_)
        return;
    if (testClock_)
        plannedTick_ = now_();
    else
        Tick();
}

void TGIFImage::Tick() {
    using Progress = zoetrel::FrameSource::Progress;
    timer_->stop();
    plannedTick_ = -1;
    if (!animate_ || !source_ || clock_.Paused() || clock_.Speed() == 0 ||
        source_->Timeline().empty())
        return;
    zoetrel::FrameSource& source = *source_;
    source.TakeReadingUs(); // only this tick's first reads can make it late
    const std::int64_t now = now_();
    HoldWithinComposedPlay(now);
    const std::int64_t elapsed = clock_.Elapsed(now);
    const std::int64_t shownPlay = source.ComposedPlay();
    const int shownFrame = source.ComposedFrame();
    const std::int64_t sliceEnd = now + kComposeSliceUs;
    gif::Due due;
    Progress progress = Progress::reached;
    for (;;) {
        due = source.Timeline().due(source.AllRead() ? source.LoopRule() : gif::LoopRule{1},
                                    elapsed, 100);
        if (source.AllRead() || !due.finished) {
            progress = ComposeToward(due.play, int(due.frame), sliceEnd);
            break;
        }
        // Past the frames read so far: read and draw the next one (or learn that there is
        // none). Drawing as it reads keeps the reader going forward, never back to the start.
        progress = ComposeToward(0, int(source.Timeline().size()), sliceEnd);
        if (progress == Progress::reached && now_() >= sliceEnd)
            progress = Progress::timeUp;
        if (progress != Progress::reached)
            break;
    }
    // Short of a frame in a later play, the canvas still shows the last play: that one is
    // done with, and the next is under way.
    behind_ = progress != Progress::reached && source.ComposedPlay() == due.play;
    unpainted_ |= source.ComposedPlay() != shownPlay || source.ComposedFrame() != shownFrame;
    // Short of the frame due, what was composed still shows once a refresh: a player that
    // cannot keep up plays slower rather than standing still.
    if (unpainted_ && (!behind_ || clock_.CanPaint(now))) {
        unpainted_ = false;
        clock_.Painted(now);
        ReportChange();
    }
    if (progress != Progress::reached) {
        // Out of time: go on as soon as the events waiting have been handled. Waiting for a
        // frame: its decoder says when it is there.
        if (progress == Progress::waiting)
            return;
        plannedTick_ = now_();
        if (!testClock_)
            timer_->start(0);
        return;
    }
    if (source.AllRead() && source.Timeline().size() == 1)
        return;
    zoetrel::PlaybackClock::TickFacts facts;
    facts.due = due;
    facts.loopLengthMs = source.Timeline().length_ms();
    facts.loopsKnown = source.AllRead();
    facts.plays = source.LoopRule().plays;
    facts.readingUs = source.TakeReadingUs();
    facts.now = facts.readingUs > 0 ? now_() : now;
    plannedTick_ = clock_.NextTick(facts);
    if (plannedTick_ < 0 || testClock_)
        return;
    const std::int64_t waitUs = plannedTick_ - now_();
    timer_->start(int(std::clamp<std::int64_t>((waitUs + 999) / 1000, 0, 1 << 30)));
}

bool TGIFImage::Animate() const {
    return animate_;
}

void TGIFImage::SetAnimate(bool value) {
    if (animate_ == value)
        return;
    animate_ = value;
    if (!source_)
        return;
    if (value) {
        Start();
        return;
    }
    timer_->stop();
    plannedTick_ = -1;
    const bool wasPaused = clock_.Paused();
    clock_.Start(now_()); // forgets the position, and any pause with it
    source_->SetInspecting(false);
    if (source_->ComposeTo(0, 0))
        ReportChange();
    if (wasPaused)
        emit playStateChanged();
}

int TGIFImage::AnimationSpeed() const {
    return clock_.Speed();
}

void TGIFImage::SetAnimationSpeed(int value) {
    value = std::clamp(value, 0, 1000);
    if (value == clock_.Speed())
        return;
    // The position in the file's own time is kept, so a new speed neither jumps nor restarts.
    clock_.SetSpeed(value, now_());
    Tick();
}

int TGIFImage::CurrentFrame() const {
    return source_ ? std::max(source_->ComposedFrame(), 0) : 0;
}

int TGIFImage::CurrentLoop() const {
    return source_ ? int(source_->ComposedPlay()) : 0;
}

int TGIFImage::FrameCount() const {
    return source_ ? int(source_->Timeline().size()) : 0;
}

bool TGIFImage::AllFramesRead() const {
    return source_ && source_->AllRead();
}

bool TGIFImage::FramesCached() const {
    return source_ && source_->FramesCached();
}

QImage TGIFImage::CurrentImage() const {
    if (!source_)
        return QImage();
    // A giant frame may be half drawn between slices of playback: what is handed out is whole.
    source_->FinishFrame();
    return source_->Canvas();
}

void TGIFImage::SetFrameCacheBudget(std::size_t bytes) {
    zoetrel::FrameBudget::SetLimit(bytes);
}

std::size_t TGIFImage::FrameCacheBudget() {
    return zoetrel::FrameBudget::Limit();
}

void TGIFImage::SetClockForTesting(std::function<std::int64_t()> now_us) {
    timer_->stop();
    now_ = std::move(now_us);
    testClock_ = true;
    waitForFrames_ = true;
}

void TGIFImage::SetWaitForFramesForTesting(bool wait) {
    waitForFrames_ = wait;
}

void TGIFImage::TickForTesting() {
    Tick();
}

std::int64_t TGIFImage::NextTickForTesting() const {
    return plannedTick_;
}
