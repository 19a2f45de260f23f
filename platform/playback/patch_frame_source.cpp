// PatchFrameSource: an animation whose frames decode one by one, kept within the budget.
#include "platform/playback/patch_frame_source.h"

#include "gif/frame_reader.h"
#include "platform/playback/frame_budget.h"
#include "platform/sys/regular_file.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

namespace zoetrel {

namespace {

// How long opening waits for the first frame to decode.
constexpr std::chrono::milliseconds kFirstFrameWait{20};

} // namespace

PatchFrameSource::PatchFrameSource(const std::filesystem::path& path, Clock clock,
                                   const gif::Limits& limits)
    : clock_(std::move(clock)) {
    RegularFile file = RegularFile::Open(path);
    if (!file.IsOpen()) {
        failure_ = Error::CannotRead(file.Reason());
        return;
    }
    if (file.Size() > limits.max_total_bytes) {
        failure_ = Error::Invalid("the file is larger than a picture may be (" +
                                  std::to_string(limits.max_total_bytes >> 20) + " MiB)");
        return;
    }
    bytes_.resize(std::size_t(file.Size()));
    if (!file.ReadAll(bytes_.data())) {
        failure_ = Error::CannotRead(file.Reason());
        bytes_ = {};
    }
}

PatchFrameSource::PatchFrameSource(std::vector<std::uint8_t> bytes, Clock clock)
    : clock_(std::move(clock)), bytes_(std::move(bytes)) {}

PatchFrameSource::~PatchFrameSource() {
    ReleaseReader();
    DropCache();
}

void PatchFrameSource::Begin(int width, int height, zoetrel::LoopRule rule,
                             std::vector<FrameLayout> frames, std::vector<FrameTiming> timing,
                             FrameDecoder decode, bool damaged, unsigned threads) {
    rule_ = rule;
    width_ = width;
    height_ = height;
    damaged_ = damaged;
    timing_ = std::move(timing);
    // Zero pages from the system, which cost nothing until drawn: the canvas is clear until the
    // first frame, which covers it all, is there.
    canvas_.reset(
        static_cast<std::uint32_t*>(std::calloc(std::size_t(width) * std::size_t(height), 4)));
    if (!canvas_) {
        failure_ = Error::Invalid("there is not enough memory to show it");
        return;
    }
    // Each frame's rectangle and disposal say what area of the canvas the next one changes.
    std::vector<Rect> areas;
    areas.reserve(frames.size());
    for (std::uint32_t k = 0; k < frames.size(); ++k) {
        areas.push_back(AreaChangedBy(frames, k, width_, height_));
        totalPixels_ += std::uint64_t(areas.back().width) * std::uint64_t(areas.back().height);
    }
    StartReader(std::move(frames), std::move(decode), std::move(areas), threads);

    // A first frame that does not decode at once tells that the file cannot be shown; one that
    // takes longer (a giant one) shows when it is there, as the player asks for it, and should
    // it not decode after all, the animation has no frames.
    bool pending = false;
    if (!DrawFrame(0, false, pending) && pending && reader_->WaitForPending(kFirstFrameWait))
        DrawFrame(0, false, pending);
    if (pending)
        return;
    if (timeline_.Empty()) {
        failure_ = Error::Invalid("its first frame cannot be decoded");
        ReleaseReader();
        return;
    }
    composedFrame_ = 0;
    changedRect_ = {0, 0, width_, height_};
}

void PatchFrameSource::StartReader(std::vector<FrameLayout> frames, FrameDecoder decode,
                                   std::vector<Rect> areas, unsigned threads) {
    // Enough frames ahead to ride out a slow one, within about 32 MiB, taken from the frame
    // budget: fewer when it is short. The frame asked for always decodes.
    const std::uint64_t frameBytes =
        std::max<std::uint64_t>(std::uint64_t(width_) * std::uint64_t(height_) * 4, 1);
    const std::size_t ahead =
        std::size_t(std::clamp<std::uint64_t>((32u << 20) / frameBytes, 2, 16));
    std::uint64_t bytes = ahead * frameBytes;
    while (bytes > frameBytes && !FrameBudget::Reserve(std::size_t(bytes)))
        bytes -= frameBytes;
    if (bytes > frameBytes || FrameBudget::Reserve(std::size_t(bytes)))
        readAheadBytes_ = std::size_t(bytes);
    reader_ = std::make_unique<PatchFrameReader>(
        std::move(frames), std::move(decode), std::move(areas), width_, height_, ahead,
        readAheadBytes_, threads != 0 ? threads : gif::FrameReader::DefaultThreads());
    reader_->SetOnReady(ready_);
}

void PatchFrameSource::ReleaseReader() {
    reader_.reset();
    FrameBudget::Release(std::exchange(readAheadBytes_, 0));
}

CanvasView PatchFrameSource::Canvas() const {
    return {canvas_.get(), width_, height_, std::size_t(width_) * 4};
}

void PatchFrameSource::Keep(std::unique_ptr<Patch> patch) {
    if (!cacheEnabled_ || timeline_.Size() != cache_.size() + 1)
        return;
    // All frames or none: a loop that has to decode anyway gains little from a few. The frames
    // to come are expected to cost what those so far did a pixel, so a file whose frames will
    // not fit is let go at once instead of after filling the budget.
    const std::size_t bytes = patch->Bytes();
    const std::uint64_t pixels =
        std::uint64_t(patch->rect.width) * std::uint64_t(patch->rect.height);
    const double perPixel =
        double(cachedBytes_ + bytes) / double(std::max<std::uint64_t>(cachedPixels_ + pixels, 1));
    const double expected = perPixel * double(totalPixels_);
    const std::size_t free =
        FrameBudget::Limit() - std::min(FrameBudget::Limit(), FrameBudget::Used() - cachedBytes_);
    if (expected > double(free) || !FrameBudget::Reserve(bytes)) {
        DropCache();
        cacheEnabled_ = false;
        if (reader_)
            reader_->SetPalettize(false);
        return;
    }
    cachedBytes_ += bytes;
    cachedPixels_ += pixels;
    cache_.push_back(std::move(*patch));
}

void PatchFrameSource::DropCache() {
    FrameBudget::Release(cachedBytes_);
    cachedBytes_ = 0;
    cachedPixels_ = 0;
    cache_.clear();
    cache_.shrink_to_fit();
}

bool PatchFrameSource::DrawFrame(std::uint32_t index, bool wait, bool& pending) {
    pending = false;
    if (index < cache_.size()) {
        cache_[index].DrawOnto(canvas_.get(), width_);
        changedRect_ = changedRect_.United(cache_[index].rect);
        return true;
    }
    if ((allRead_ && index >= timeline_.Size()) || !reader_)
        return false;
    // Only waiting counts: without it the frame costs the caller nothing.
    const bool firstRead = wait && index >= timeline_.Size();
    const std::int64_t before = firstRead ? clock_() : 0;
    std::unique_ptr<Patch> patch = wait ? reader_->Get(index) : reader_->TryGet(index, pending);
    if (firstRead)
        readingUs_ += clock_() - before;
    if (pending)
        return false;
    if (!patch) {
        // A damaged frame ends the animation; the frames before it stay.
        if (index >= timeline_.Size()) {
            timing_.resize(std::min<std::size_t>(timing_.size(), index));
            allRead_ = true;
            damaged_ = true;
        }
        return false;
    }
    patch->DrawOnto(canvas_.get(), width_);
    changedRect_ = changedRect_.United(patch->rect);
    if (index == timeline_.Size()) {
        timeline_.Add(timing_[index].delayMs);
        stored_.Add(timing_[index].storedMs);
        if (index + 1 >= timing_.size())
            allRead_ = true;
        Keep(std::move(patch));
    }
    // With every frame kept, the file and the reader's canvases are no longer needed.
    if (allRead_ && cacheEnabled_ && cache_.size() == timeline_.Size() && reader_) {
        ReleaseReader();
        bytes_ = {};
    }
    return true;
}

bool PatchFrameSource::ComposeTo(std::int64_t play, int frame) {
    if (play == composedPlay_ && frame == composedFrame_)
        return false;
    Compose(play, frame, true, {});
    return true;
}

FrameSource::Progress PatchFrameSource::ComposeToward(std::int64_t play, int frame,
                                                      const std::function<bool()>& timeUp) {
    return Compose(play, frame, false, timeUp);
}

FrameSource::Progress PatchFrameSource::Compose(std::int64_t play, int frame, bool wait,
                                                const std::function<bool()>& timeUp) {
    if (play == composedPlay_ && frame == composedFrame_)
        return Progress::reached;
    const bool again = play != composedPlay_ || frame < composedFrame_;
    int from = again ? -1 : composedFrame_;
    // A kept frame that covers the whole canvas hides the frames before it: when playback is
    // late, those are not drawn at all.
    for (int k = std::min(frame, int(cache_.size()) - 1); k > from + 1; --k)
        if (cache_[std::size_t(k)].rect == Rect{0, 0, width_, height_}) {
            from = k - 1;
            break;
        }
    bool pending = false;
    if (again || from != composedFrame_) {
        // The canvas keeps what it shows until the frame to start from is there; frame 0
        // covers the whole canvas, so starting again needs no clearing.
        if (!DrawFrame(std::uint32_t(from + 1), wait, pending))
            return pending ? Progress::waiting : Progress::reached;
        composedPlay_ = play;
        composedFrame_ = from + 1;
    } else if (!DrawNext(wait, pending)) {
        return pending ? Progress::waiting : Progress::reached;
    }
    while (composedFrame_ < frame) {
        if (timeUp && timeUp())
            return Progress::timeUp;
        if (!DrawNext(wait, pending))
            return pending ? Progress::waiting : Progress::reached;
    }
    return Progress::reached;
}

bool PatchFrameSource::DrawNext(bool wait, bool& pending) {
    if (!DrawFrame(std::uint32_t(composedFrame_ + 1), wait, pending))
        return false;
    ++composedFrame_;
    return true;
}

bool PatchFrameSource::WaitForFrame(int ms) {
    return !reader_ || reader_->WaitForPending(std::chrono::milliseconds(ms));
}

void PatchFrameSource::SetFrameReadyCallback(std::function<void()> ready) {
    ready_ = std::move(ready);
    if (reader_)
        reader_->SetOnReady(ready_);
}

Rect PatchFrameSource::TakeChangedRect() {
    return std::exchange(changedRect_, Rect());
}

std::int64_t PatchFrameSource::TakeReadingUs() {
    return std::exchange(readingUs_, 0);
}

} // namespace zoetrel
