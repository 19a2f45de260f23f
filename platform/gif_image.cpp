// TGIFImage: plays a GIF by a deadline clock on a timer of the UI thread.
#include "platform/gif_image.h"

#include "platform/exception.h"
#include "platform/file_error.h"
#include "platform/frame_cache.h" // before any Qt header that follows, see there
#include "platform/frame_reader.h"
#include "platform/large_memory.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>
#include <vector>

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

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

/// A whole file in memory. Read, not mapped: a mapped file that another program shortens
/// while it is shown would crash the viewer on its next frame.
struct FileBytes {
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() { FreeLarge(data, capacity); }

    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
    std::span<const std::uint8_t> bytes;

    void Open(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw EInvalidGraphic(CannotOpenMessage(path, file));
        const gif::Limits limits;
        const qint64 size = file.size();
        if (size < 0 || std::uint64_t(size) > limits.max_total_bytes)
            throw EInvalidGraphic(InvalidPictureMessage(
                path, QStringLiteral("the file is larger than a picture may be (%1 MiB)")
                          .arg(limits.max_total_bytes >> 20)));
        if (size == 0)
            return;
        // Large pages: reading a big file then costs a copy, hardly any page faults.
        capacity = std::size_t(size);
        data = static_cast<std::uint8_t*>(AllocateLarge(capacity));
        if (data == nullptr)
            throw EInvalidGraphic(InvalidPictureMessage(
                path, QStringLiteral("there is not enough memory to read it")));
        if (file.read(reinterpret_cast<char*>(data), size) != size)
            throw EInvalidGraphic(CannotOpenMessage(path, file));
        bytes = {data, capacity};
    }
};

} // namespace

struct TGIFImage::Player {
    explicit Player(TGIFImage& owner) : owner(owner) {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &owner, [this] { Tick(); });
    }

    // The file and its reading.
    TGIFImage& owner;
    std::shared_ptr<FileBytes> file;     ///< the whole file; the decoders read it in place
    std::unique_ptr<FrameReader> reader; ///< started when a frame after the first is needed
    bool allRead = false;
    gif::Timeline timeline; ///< played delays of the frames read so far
    gif::LoopRule rule;     ///< once all frames are known
    gif::Frame scratch;
    FrameCache cache;

    // The picture shown.
    gif::Compositor compositor;
    QImage canvas;
    std::int64_t composedLoop = 0;
    int composedFrame = -1; ///< -1: canvas cleared, nothing drawn on it yet
    QRect changedRect;      ///< canvas pixels changed since the control last asked
    QRect previousRect;     ///< the last frame drawn, whose disposal comes with the next

    // Playback: file time = anchorFile + (wall − anchorWall) × speed / 100.
    bool animate = false;
    int speed = 100;
    std::int64_t anchorWall = 0;
    std::int64_t anchorFile = 0;
    std::int64_t lastPaintWall = std::numeric_limits<std::int64_t>::min() / 2;
    std::int64_t readingUs = 0; ///< time this tick spent reading frames for the first time
    std::int64_t paintIntervalUs = PaintIntervalUs();
    QTimer timer;
    std::function<std::int64_t()> clock = SteadyNowUs;
    bool testClock = false;
    std::int64_t plannedTick = -1; ///< when the timer is due to run Tick() next, or -1

    QSize drawnSize; ///< the size last drawn at; a new one restarts playback

    void Load(const QString& path);
    FrameView FrameAt(std::uint32_t index);
    /// Records frame `index` when it is read for the first time: its delay, and a copy in the
    /// cache while the budget allows. Returns the frame to composite.
    FrameView Keep(std::uint32_t index, const gif::Frame& frame);
    /// With every frame in memory, the file and its decoder are no longer needed.
    void ReleaseFileWhenCached();
    bool ComposeTo(std::int64_t loop, int frame);
    void WrapCanvas();
    /// Plays from the first frame now; `notify` false when called while painting.
    void Start(bool notify = true);
    void Tick();
    std::int64_t FileElapsed(std::int64_t now) const {
        return anchorFile + (now - anchorWall) * speed / 100;
    }
};

void TGIFImage::Player::Load(const QString& path) {
    file = std::make_shared<FileBytes>();
    file->Open(path);
    // The first frame is read here, to know that the file can be shown at all; the worker
    // reads the rest as playback reaches them, so a large file shows at once.
    const gif::Limits limits;
    gif::Decoder decoder(file->bytes, limits);
    gif::Status status = decoder.open();
    if (!gif::is_error(status) && !decoder.next_frame(scratch))
        status = gif::Status::no_frames;
    if (gif::is_error(status) || gif::is_error(decoder.status())) {
        const std::string& message = decoder.message();
        throw EInvalidGraphic(InvalidPictureMessage(
            path, message.empty() ? QString::fromUtf8(gif::status_message(status))
                                  : QString::fromStdString(message)));
    }
    const gif::ScreenInfo& screen = decoder.screen();
    if (gif::is_error(compositor.reset(screen.canvas_width, screen.canvas_height, limits)))
        throw EInvalidGraphic(InvalidPictureMessage(
            path, QString::fromUtf8(gif::status_message(gif::Status::limit_exceeded))));
    WrapCanvas();
    Keep(0, scratch);
    const FrameView first = cache.Size() > 0 ? cache.At(0) : FrameView::Of(scratch);
    compositor.apply(*first.info, first.palette, first.indices, first.pixels_decoded);
    composedFrame = 0;
    changedRect = canvas.rect();
    previousRect = QRect(first.info->left, first.info->top, first.info->width, first.info->height) &
                   canvas.rect();
}

FrameView TGIFImage::Player::Keep(std::uint32_t index, const gif::Frame& frame) {
    if (index != timeline.size())
        return FrameView::Of(frame);
    timeline.add(frame.info.delay_ms);
    if (cache.Enabled() && index == cache.Size())
        if (FrameView kept = cache.Offer(frame))
            return kept;
    return FrameView::Of(frame);
}

FrameView TGIFImage::Player::FrameAt(std::uint32_t index) {
    if (index < cache.Size())
        return cache.At(index);
    if ((allRead && index >= timeline.size()) || !file)
        return {};
    if (!reader) {
        // Enough frames ahead to ride out a slow one, within about 32 MiB of buffers.
        const std::uint64_t pixels =
            std::max<std::uint64_t>(std::uint64_t(compositor.width()) * compositor.height(), 1);
        const std::size_t ahead =
            std::size_t(std::clamp<std::uint64_t>((32u << 20) / pixels, 2, 16));
        reader = std::make_unique<FrameReader>(file, file->bytes, gif::Limits{}, ahead);
    }
    const bool firstRead = index >= timeline.size();
    const std::int64_t before = firstRead ? clock() : 0;
    const gif::Frame* frame = reader->Get(index);
    if (frame == nullptr) {
        allRead = true;
        rule = reader->LoopRule();
        if (firstRead)
            readingUs += clock() - before;
        return {};
    }
    const FrameView kept = Keep(index, *frame);
    if (firstRead)
        readingUs += clock() - before;
    return kept;
}

void TGIFImage::Player::ReleaseFileWhenCached() {
    if (allRead && file && cache.Enabled() && cache.Size() == timeline.size()) {
        reader.reset();
        file.reset();
        scratch = gif::Frame{};
    }
}

void TGIFImage::Player::WrapCanvas() {
    // Shares the compositor's memory: its pixels are already premultiplied ARGB.
    canvas = QImage(reinterpret_cast<const uchar*>(compositor.pixels()), int(compositor.width()),
                    int(compositor.height()), qsizetype(compositor.width()) * 4,
                    QImage::Format_ARGB32_Premultiplied);
}

bool TGIFImage::Player::ComposeTo(std::int64_t loop, int frame) {
    if (loop == composedLoop && frame == composedFrame)
        return false;
    if (loop != composedLoop || frame < composedFrame) {
        compositor.reset(compositor.width(), compositor.height());
        WrapCanvas();
        composedLoop = loop;
        composedFrame = -1;
        changedRect = canvas.rect();
        previousRect = QRect();
    }
    while (composedFrame < frame) {
        const FrameView next = FrameAt(std::uint32_t(composedFrame + 1));
        if (!next)
            break;
        compositor.apply(*next.info, next.palette, next.indices, next.pixels_decoded);
        const QRect drawn =
            QRect(next.info->left, next.info->top, next.info->width, next.info->height) &
            canvas.rect();
        changedRect |= drawn | previousRect;
        previousRect = drawn;
        ++composedFrame;
    }
    return true;
}

void TGIFImage::Player::Start(bool notify) {
    anchorWall = clock();
    anchorFile = 0;
    timer.stop();
    if (ComposeTo(0, 0) && notify)
        emit owner.changed();
    Tick();
}

void TGIFImage::Player::Tick() {
    timer.stop();
    plannedTick = -1;
    if (!animate || speed == 0 || timeline.empty())
        return;
    const std::int64_t now = clock();
    const std::int64_t elapsed = FileElapsed(now);
    gif::Due due;
    bool changed = false;
    readingUs = 0;
    for (;;) {
        due = timeline.due(allRead ? rule : gif::LoopRule{1}, elapsed, 100);
        if (allRead || !due.finished)
            break;
        // Past the frames read so far: read and draw the next one (or learn that there is
        // none). Drawing as it reads keeps the reader going forward, never back to the start.
        changed |= ComposeTo(0, int(timeline.size()));
    }
    const std::int64_t loop = due.play;
    changed |= ComposeTo(loop, int(due.frame));
    if (changed) {
        lastPaintWall = now;
        emit owner.changed();
    }
    ReleaseFileWhenCached();
    if (due.finished || due.next_due_us < 0 || (allRead && timeline.size() == 1))
        return;
    std::int64_t dueWall = anchorWall + CeilDiv((due.next_due_us - anchorFile) * 100, speed);
    if (readingUs > 0) {
        // Reading a frame for the first time made playback late: the clock stands still for
        // that long, as a video player buffers, instead of spending the following loops
        // catching up by composing frames nobody sees.
        const std::int64_t behind = clock() - dueWall;
        if (behind > 0) {
            const std::int64_t pause = std::min(readingUs, behind);
            anchorWall += pause;
            dueWall += pause;
        }
    }
    std::int64_t at = std::max(dueWall, lastPaintWall + paintIntervalUs);
    // Loops shorter than two refreshes are left alone: waiting for each start would then show
    // nothing but first frames.
    const std::int64_t loopLengthUs = std::int64_t(timeline.length_ms()) * 1000;
    if (allRead && loopLengthUs * 100 >= 2 * paintIntervalUs * speed &&
        (rule.plays == 0 || loop + 1 < std::int64_t(rule.plays))) {
        // A tick less than a refresh before the next loop starts would push that start a
        // refresh late. Waiting for the start instead holds the frames shown for a moment
        // (they are shorter than a refresh), and every loop is then shown at the same moments
        // of its own time, so loops look alike and last exactly their length.
        const std::int64_t loopWall =
            anchorWall + CeilDiv(((loop + 1) * loopLengthUs - anchorFile) * 100, speed);
        if (at < loopWall && loopWall < at + paintIntervalUs)
            at = loopWall;
    }
    plannedTick = at;
    if (testClock)
        return;
    timer.start(int(std::clamp<std::int64_t>(CeilDiv(at - clock(), 1000), 0, 1 << 30)));
}

TGIFImage::TGIFImage(QObject* parent)
    : TGraphic(parent), player_(std::make_unique<Player>(*this)) {}

TGIFImage::~TGIFImage() = default;

int TGIFImage::Width() const {
    return int(player_->compositor.width());
}

int TGIFImage::Height() const {
    return int(player_->compositor.height());
}

void TGIFImage::LoadFromFile(const QString& path) {
    auto loaded = std::make_unique<Player>(*this);
    loaded->clock = player_->clock;
    loaded->testClock = player_->testClock;
    loaded->Load(path);
    player_ = std::move(loaded);
    emit changed();
}

void TGIFImage::Draw(QPainter& painter, const QRectF& target) {
    Player& p = *player_;
    if (p.canvas.isNull())
        return;
    const QSize size = target.size().toSize();
    if (p.drawnSize.isValid() && size != p.drawnSize && p.animate) {
        p.drawnSize = size;
        p.Start(false);
    }
    p.drawnSize = size;
    if (size == p.canvas.size()) {
        painter.drawImage(target.topLeft(), p.canvas);
        return;
    }
    // Scaled by the painter, not into a cached copy: the control repaints only the changed
    // part, so a small change costs a small repaint at any size (a cached copy would scale the
    // whole canvas again for each frame).
    painter.drawImage(target, p.canvas);
}

QRect TGIFImage::TakeChangedRect() {
    return std::exchange(player_->changedRect, QRect());
}

bool TGIFImage::Animate() const {
    return player_->animate;
}

void TGIFImage::SetAnimate(bool value) {
    Player& p = *player_;
    if (p.animate == value)
        return;
    p.animate = value;
    if (value) {
        p.Start();
        return;
    }
    p.timer.stop();
    p.plannedTick = -1;
    if (p.ComposeTo(0, 0))
        emit changed();
}

int TGIFImage::AnimationSpeed() const {
    return player_->speed;
}

void TGIFImage::SetAnimationSpeed(int value) {
    Player& p = *player_;
    value = std::clamp(value, 0, 1000);
    if (value == p.speed)
        return;
    // Keep the position in the file's own time, so a new speed neither jumps nor restarts.
    const std::int64_t now = p.clock();
    p.anchorFile = p.FileElapsed(now);
    p.anchorWall = now;
    p.speed = value;
    p.Tick();
}

int TGIFImage::CurrentFrame() const {
    return std::max(player_->composedFrame, 0);
}

int TGIFImage::CurrentLoop() const {
    return int(player_->composedLoop);
}

int TGIFImage::FrameCount() const {
    return int(player_->timeline.size());
}

bool TGIFImage::AllFramesRead() const {
    return player_->allRead;
}

bool TGIFImage::FramesCached() const {
    return player_->cache.Enabled() && player_->cache.Size() > 0;
}

QImage TGIFImage::CurrentImage() const {
    return player_->canvas;
}

void TGIFImage::SetFrameCacheBudget(std::size_t bytes) {
    FrameCache::SetBudget(bytes);
}

std::size_t TGIFImage::FrameCacheBudget() {
    return FrameCache::Budget();
}

void TGIFImage::SetClockForTesting(std::function<std::int64_t()> now_us) {
    Player& p = *player_;
    p.timer.stop();
    p.clock = std::move(now_us);
    p.testClock = true;
}

void TGIFImage::TickForTesting() {
    player_->Tick();
}

std::int64_t TGIFImage::NextTickForTesting() const {
    return player_->plannedTick;
}
