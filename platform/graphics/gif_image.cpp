// TGIFImage: joins the player to the toolkit: its timer, painting and change reports.
#include "platform/graphics/gif_image.h"

#include "platform/core/exception.h"
#include "platform/core/file_error.h"
#include "platform/core/file_names.h"
#include "platform/graphics/source_opening.h"
#include "platform/playback/frame_budget.h"
#include "platform/playback/gif_frame_source.h"
#include "platform/playback/player.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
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

QRect ToQRect(const zoetrel::Rect& area) {
    return QRect(area.x, area.y, area.width, area.height);
}

// A QImage over the canvas's own pixels, without a copy.
QImage ImageOver(const zoetrel::CanvasView& canvas) {
    if (canvas.pixels == nullptr)
        return QImage();
    return QImage(reinterpret_cast<const uchar*>(canvas.pixels), canvas.width, canvas.height,
                  qsizetype(canvas.stride), QImage::Format_ARGB32_Premultiplied);
}

// A deep copy of the canvas, made off the UI thread; empty when `stop` is set on the way or the
// memory cannot be had.
QImage CopyOf(const zoetrel::CanvasView& canvas, const std::atomic<bool>& stop) {
    QImage copy(canvas.width, canvas.height, QImage::Format_ARGB32_Premultiplied);
    if (copy.isNull())
        return QImage();
    const std::size_t rowBytes = std::size_t(canvas.width) * 4;
    for (int y = 0; y < canvas.height; ++y) {
        if (y % 256 == 0 && stop.load(std::memory_order_relaxed))
            return QImage();
        std::memcpy(copy.scanLine(y), canvas.Row(y), rowBytes);
    }
    return copy;
}

} // namespace

/// A copy of the canvas on its way: the thread making it, and who waits for it.
struct TGIFImage::ImageCopy {
    std::vector<std::function<void(const QImage&)>> done;
    std::atomic<bool> stop{false};
    std::atomic<bool> made{false}; ///< image is ready: the worker is ending
    QImage image;
    std::thread worker;
};

namespace zoetrel {

const gif::Limits& PictureLimits() {
    static const gif::Limits limits;
    return limits;
}

void RaiseIfFailed(const QString& path, const Error& error) {
    const QString detail = QString::fromStdString(error.detail);
    switch (error.kind) {
    case ErrorKind::none:
        return;
    case ErrorKind::cannotRead:
        throw EInvalidGraphic(CannotOpenMessage(path, detail));
    case ErrorKind::invalid:
        throw EInvalidGraphic(InvalidPictureMessage(path, detail));
    }
}

} // namespace zoetrel

TGIFImage::TGIFImage(QObject* parent)
    : TGraphic(parent), timer_(new QTimer(this)), now_(SteadyNowUs) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    zoetrel::Player::Hooks hooks;
    hooks.changed = [this](const zoetrel::Rect& area) { emit changed(ToQRect(area)); };
    hooks.playStateChanged = [this] { emit playStateChanged(); };
    hooks.wakeAt = [this](std::int64_t at) {
        if (at < 0) {
            timer_->stop();
            return;
        }
        const std::int64_t waitUs = at - now_();
        timer_->start(int(std::clamp<std::int64_t>((waitUs + 999) / 1000, 0, 1 << 30)));
    };
    hooks.post = [this](std::function<void()> work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    };
    player_ = std::make_unique<zoetrel::Player>([this] { return now_(); }, PaintIntervalUs(),
                                                std::move(hooks));
    connect(timer_, &QTimer::timeout, this, [this] { player_->Tick(); });
}

TGIFImage::~TGIFImage() {
    DropCopy();
    // The source's decoding threads post to this object: they end first.
    player_.reset();
}

int TGIFImage::Width() const {
    return player_->Canvas().width;
}

int TGIFImage::Height() const {
    return player_->Canvas().height;
}

void TGIFImage::LoadFromFile(const QString& path) {
    std::unique_ptr<zoetrel::FrameSource> loaded = OpenSource(path, [this] { return now_(); });
    DropCopy(); // it reads the canvas the load lets go
    player_->Load(std::move(loaded));
    fileName_ = path;
}

std::unique_ptr<zoetrel::FrameSource> TGIFImage::OpenSource(const QString& path,
                                                            std::function<std::int64_t()> clock) {
    auto source = std::make_unique<zoetrel::GifFrameSource>(
        zoetrel::NativePath(path), std::move(clock), zoetrel::PictureLimits());
    zoetrel::RaiseIfFailed(path, source->Failure());
    return source;
}

QImage TGIFImage::ImageOf(bool whole) const {
    return ImageOver(whole ? player_->WholeFrame() : player_->Canvas());
}

void TGIFImage::Draw(QPainter& painter, const QRectF& target) {
    if (!player_->Loaded())
        return;
    const QImage canvas = ImageOf(false);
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
    player_->Restart();
}

bool TGIFImage::Paused() const {
    return player_->Paused();
}

void TGIFImage::SetPaused(bool value) {
    player_->SetPaused(value);
}

void TGIFImage::Step(int delta) {
    player_->Step(delta);
}

// The window's names for the player's modes, value for value.
static_assert(int(zoetrel::PlayLoops::endless) == int(zoetrel::LoopMode::endless) &&
              int(zoetrel::PlayLoops::once) == int(zoetrel::LoopMode::once));
static_assert(int(zoetrel::PlayDirection::reverse) == int(zoetrel::Direction::reverse) &&
              int(zoetrel::PlayDirection::pingPong) == int(zoetrel::Direction::pingPong));

void TGIFImage::SetLoops(zoetrel::PlayLoops loops) {
    player_->SetLoopMode(zoetrel::LoopMode(int(loops)));
}

zoetrel::PlayLoops TGIFImage::Loops() const {
    return zoetrel::PlayLoops(int(player_->GetLoopMode()));
}

void TGIFImage::SetDirection(zoetrel::PlayDirection direction) {
    player_->SetDirection(zoetrel::Direction(int(direction)));
}

zoetrel::PlayDirection TGIFImage::Direction() const {
    return zoetrel::PlayDirection(int(player_->GetDirection()));
}

void TGIFImage::SetDelays(zoetrel::PlayDelays delays) {
    player_->SetDelayMode(delays == zoetrel::PlayDelays::stored ? zoetrel::DelayMode::stored
                                                                : zoetrel::DelayMode::browsers);
}

zoetrel::PlayDelays TGIFImage::Delays() const {
    return player_->GetDelayMode() == zoetrel::DelayMode::stored ? zoetrel::PlayDelays::stored
                                                                 : zoetrel::PlayDelays::browsers;
}

std::int64_t TGIFImage::CurrentFrameTimeUs() const {
    return player_->CurrentFrameTimeUs();
}

bool TGIFImage::Damaged() const {
    return player_->Damaged();
}

bool TGIFImage::FileLost() const {
    return player_->FileLost();
}

QString TGIFImage::FileName() const {
    return fileName_;
}

bool TGIFImage::Animate() const {
    return player_->Animate();
}

void TGIFImage::SetAnimate(bool value) {
    player_->SetAnimate(value);
}

int TGIFImage::AnimationSpeed() const {
    return player_->Speed();
}

void TGIFImage::SetAnimationSpeed(int value) {
    player_->SetSpeed(value);
}

int TGIFImage::CurrentFrame() const {
    return player_->CurrentFrame();
}

int TGIFImage::CurrentLoop() const {
    return player_->CurrentLoop();
}

int TGIFImage::FrameCount() const {
    return player_->FrameCount();
}

bool TGIFImage::AllFramesRead() const {
    return player_->AllFramesRead();
}

bool TGIFImage::FramesCached() const {
    return player_->FramesCached();
}

QImage TGIFImage::CurrentImage() const {
    return ImageOf(true);
}

void TGIFImage::CopyCurrentImage(std::function<void(const QImage& frame)> done) {
    if (!player_->Loaded())
        return;
    if (copy_) {
        copy_->done.push_back(std::move(done));
        return;
    }
    copy_ = std::make_unique<ImageCopy>();
    copy_->done.push_back(std::move(done));
    player_->HoldCanvas([this](const zoetrel::CanvasView& canvas) {
        ImageCopy* job = copy_.get();
        const auto copy = [this, job, canvas] {
            job->image = CopyOf(canvas, job->stop);
            job->made = true;
            QMetaObject::invokeMethod(
                this, [this] { CopyMade(); }, Qt::QueuedConnection);
        };
        try {
            job->worker = std::thread(copy);
        } catch (const std::system_error&) {
            copy(); // no thread to be had: the copy is made here, as it was before threads
        }
    });
}

void TGIFImage::CopyMade() {
    // A copy dropped may still have said it was made; the one on its way now says so itself.
    if (!copy_ || !copy_->made)
        return;
    if (copy_->worker.joinable())
        copy_->worker.join();
    const std::unique_ptr<ImageCopy> job = std::move(copy_);
    player_->ReleaseCanvas();
    for (const auto& done : job->done)
        done(job->image);
}

void TGIFImage::DropCopy() {
    if (!copy_)
        return;
    copy_->stop = true;
    if (copy_->worker.joinable())
        copy_->worker.join();
    copy_.reset();
    player_->ReleaseCanvas();
}

void TGIFImage::SetFrameCacheBudget(std::size_t bytes) {
    zoetrel::FrameBudget::SetLimit(bytes);
}

std::size_t TGIFImage::FrameCacheBudget() {
    return zoetrel::FrameBudget::Limit();
}

void TGIFImage::SetClockForTesting(std::function<std::int64_t()> nowUs) {
    now_ = std::move(nowUs);
    player_->SetClockForTesting([this] { return now_(); });
}

void TGIFImage::SetWaitForFramesForTesting(bool wait) {
    player_->SetWaitForFramesForTesting(wait);
}

void TGIFImage::TickForTesting() {
    player_->Tick();
}

std::int64_t TGIFImage::NextTickForTesting() const {
    return player_->NextTick();
}
