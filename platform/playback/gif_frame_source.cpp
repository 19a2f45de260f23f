// GifFrameSource: a GIF file's frames, read ahead on a worker thread, cached, and composited.
#include "platform/playback/gif_frame_source.h"

#include "gif/frame_reader.h"
#include "platform/playback/frame_budget.h"
#include "platform/sys/file_bytes.h"

#include <algorithm>
#include <utility>

namespace zoetrel {

GifFrameSource::GifFrameSource(const std::filesystem::path& path, Clock clock,
                               const gif::Limits& limits)
    : clock_(std::move(clock)), file_(std::make_shared<FileBytes>()) {
    Open(path, limits);
}

void GifFrameSource::Open(const std::filesystem::path& path, const gif::Limits& limits) {
    switch (file_->Open(path, limits.max_total_bytes)) {
    case FileBytes::Status::ok:
        break;
    case FileBytes::Status::cannotRead:
        failure_ = Error::CannotRead(file_->Reason());
        return;
    case FileBytes::Status::tooLarge:
        failure_ = Error::Invalid("the file is larger than a picture may be (" +
                                  std::to_string(limits.max_total_bytes >> 20) + " MiB)");
        return;
    case FileBytes::Status::noMemory:
        failure_ = Error::Invalid("there is not enough memory to read it");
        return;
    }
    // Finding the first frame tells whether the file can be shown at all (its decoding only
    // tells what of it decoded); the frames decode on the reader's threads, the first included,
    // so opening even a giant frame takes no time.
    gif::Decoder decoder(file_->Bytes(), limits);
    gif::Status status = decoder.open();
    gif::EncodedFrame first;
    if (!gif::is_error(status) && !decoder.next_encoded_frame(first))
        status = gif::Status::no_frames;
    if (gif::is_error(status) || gif::is_error(decoder.status())) {
        if (file_->Changed()) {
            failure_ = Error::CannotRead(FileProblemReason(FileProblem::changed));
            return;
        }
        const std::string& message = decoder.message();
        failure_ = Error::Invalid(message.empty() ? gif::status_message(status) : message);
        return;
    }
    const gif::ScreenInfo& screen = decoder.screen();
    if (gif::is_error(compositor_.reset(screen.canvas_width, screen.canvas_height, limits))) {
        failure_ = Error::Invalid(gif::status_message(gif::Status::limit_exceeded));
        return;
    }
    changedRect_ = Canvas().Bounds();
    decoder.rewind();
    StartReader(std::move(decoder), limits);
}

CanvasView GifFrameSource::Canvas() const {
    // The compositor's pixels are premultiplied ARGB already.
    return {reinterpret_cast<const std::uint32_t*>(compositor_.pixels()), int(compositor_.width()),
            int(compositor_.height()), std::size_t(compositor_.width()) * 4};
}

GifFrameSource::~GifFrameSource() {
    DropCheckpoints();
    ReleaseReader();
}

FrameView GifFrameSource::Keep(std::uint32_t index, const gif::Frame& frame) {
    if (index != timeline_.Size())
        return FrameView::Of(frame);
    timeline_.Add(frame.info.delay_ms);
    stored_.Add(std::uint32_t(frame.info.delay_cs) * 10);
    if (cache_.Enabled() && index == cache_.Size()) {
        if (CacheWillNotFit(frame.info.file_end) ||
            !PictureHas(std::size_t(frame.info.width) * frame.info.height))
            cache_.Disable();
        else if (FrameView kept = Adopt(frame))
            return kept;
    }
    return FrameView::Of(frame);
}

// The reader's frame is kept as it is, unless its buffer is much larger than its pixels (one
// reused for a smaller frame): a copy then. Keeping it spares the UI thread the copy, which at
// high speeds is a good part of what a frame costs it.
FrameView GifFrameSource::Adopt(const gif::Frame& frame) {
    const std::size_t size = frame.indices.size(), capacity = frame.indices.capacity();
    if (reader_ && capacity <= size + size / 4 + 4096)
        return cache_.Adopt(frame, [this] { return reader_->release(); });
    return cache_.Offer(frame);
}

// Frames keep about as many bytes per byte of file as those read so far. Giving up as soon as
// that plainly overflows the budget spares filling it first: the copies, the memory and the
// time they cost the first loop. The first sixteenth of the file is read before judging, since
// a file's first frames may compress unlike the rest.
bool GifFrameSource::CacheWillNotFit(std::size_t fileEnd) const {
    const std::size_t fileSize = file_ ? file_->Bytes().size() : 0;
    if (cache_.Size() < 4 || fileEnd == 0 || fileEnd < fileSize / 16)
        return false;
    const double projected = double(cache_.Bytes()) * double(fileSize) / double(fileEnd);
    const std::size_t free =
        FrameBudget::Limit() - std::min(FrameBudget::Used(), FrameBudget::Limit());
    return projected > double(cache_.Bytes() + free);
}

FrameView GifFrameSource::FrameAt(std::uint32_t index, bool wait, bool& pending) {
    pending = false;
    if (index < cache_.Size())
        return cache_.At(index);
    if ((allRead_ && index >= timeline_.Size()) || lost_)
        return {};
    if (!file_ || !reader_)
        return {};
    // Only waiting counts: without it the frame costs the caller what any frame costs.
    const bool firstRead = wait && index >= timeline_.Size();
    const std::int64_t before = firstRead ? clock_() : 0;
    const gif::Frame* frame = wait ? reader_->Get(index) : reader_->TryGet(index, pending);
    if (pending)
        return {};
    if (frame == nullptr) {
        // A frame read before that is gone, or a page cut off the file: the file changed, and
        // asking the reader again would only read it again from the start, for nothing.
        lost_ = index < timeline_.Size() || file_->Changed();
        if (lost_ && allRead_)
            return {};
        allRead_ = true;
        rule_ = zoetrel::LoopRule{reader_->loop_rule().plays};
        const gif::Status status = reader_->status();
        damaged_ = status != gif::Status::ok;
        if (firstRead)
            readingUs_ += clock_() - before;
        return {};
    }
    const FrameView kept = Keep(index, *frame);
    if (firstRead)
        readingUs_ += clock_() - before;
    return kept;
}

void GifFrameSource::StartReader(gif::Decoder decoder, const gif::Limits& limits) {
    // Enough frames ahead to ride out a slow one, within about 32 MiB of buffers. A frame holds
    // at most a canvas of indices (the engine clips it to the canvas). The buffers count against
    // the process's frame budget, and with the canvas and its saved copy for restore-to-previous
    // (4 bytes a pixel each) within what one picture may hold: fewer ahead when either is short.
    // The reader always decodes the one frame being asked for.
    const std::uint64_t pixels =
        std::max<std::uint64_t>(std::uint64_t(compositor_.width()) * compositor_.height(), 1);
    const std::uint64_t canvases = 8 * pixels;
    pictureRoom_ =
        std::size_t(limits.max_total_bytes > canvases ? limits.max_total_bytes - canvases : 0);
    const std::uint64_t room = pictureRoom_;
    // Each worker holds one more frame while it decodes.
    const unsigned threads = gif::FrameReader::DefaultThreads();
    const std::size_t ahead = std::size_t(std::clamp<std::uint64_t>((32u << 20) / pixels, 2, 16));
    std::uint64_t bytes = std::min<std::uint64_t>((ahead + threads) * pixels, room);
    while (bytes > pixels && !FrameBudget::Reserve(std::size_t(bytes)))
        bytes -= std::min(bytes - pixels, pixels);
    if (bytes > pixels || FrameBudget::Reserve(std::size_t(bytes)))
        readAheadBytes_ = std::size_t(bytes);
    reader_ = std::make_unique<gif::FrameReader>(file_, std::move(decoder), 0, ahead, threads,
                                                 readAheadBytes_);
    reader_->set_on_ready(ready_);
}

void GifFrameSource::ReleaseReader() {
    reader_.reset();
    FrameBudget::Release(std::exchange(readAheadBytes_, 0));
}

void GifFrameSource::ReleaseFileWhenCached() {
    if (allRead_ && file_ && cache_.Enabled() && cache_.Size() == timeline_.Size() &&
        !compositor_.applying()) {
        ReleaseReader();
        file_.reset();
    }
}

void GifFrameSource::Restart() {
    compositor_.restart();
    composedFrame_ = -1;
    changedRect_ = Canvas().Bounds();
    previousRect_ = Rect();
}

bool GifFrameSource::ComposeTo(std::int64_t play, int frame) {
    if (play == composedPlay_ && frame == composedFrame_)
        return false;
    Compose(play, frame, true, {});
    return true;
}

FrameSource::Progress GifFrameSource::ComposeToward(std::int64_t play, int frame,
                                                    const std::function<bool()>& timeUp) {
    return Compose(play, frame, false, timeUp);
}

void GifFrameSource::SetFrameReadyCallback(std::function<void()> ready) {
    ready_ = std::move(ready);
    if (reader_)
        reader_->set_on_ready(ready_);
}

bool GifFrameSource::WaitForFrame(int ms) {
    return !reader_ || reader_->wait_for_pending(std::chrono::milliseconds(ms));
}

FrameSource::Progress GifFrameSource::Compose(std::int64_t play, int frame, bool wait,
                                              const std::function<bool()>& timeUp) {
    // A frame half drawn is finished before the canvas goes anywhere but forward (the frame
    // being drawn holds on to the reader's buffer), in slices when there is a time limit.
    if (compositor_.applying() && (play != composedPlay_ || frame <= composedFrame_) &&
        !Continue(wait ? std::function<bool()>() : timeUp))
        return Progress::timeUp;
    if (play == composedPlay_ && frame == composedFrame_)
        return Progress::reached;
    bool pending = false;
    FrameView next;
    if (play != composedPlay_ || frame < composedFrame_) {
        if (!RestoreCheckpoint(frame)) {
            // The canvas keeps the frame it shows until the first frame is there to replace it,
            // and for good when it cannot come (see FileLost()).
            next = FrameAt(0, wait, pending);
            if (pending)
                return Progress::waiting;
            if (!next)
                return Progress::reached;
            Restart();
        }
        composedPlay_ = play;
        if (composedFrame_ < frame) {
            // Composing forward again: the frames kept before the last target are replaced
            // by those before this one.
            FrameBudget::Release(recentBytes_);
            recentBytes_ = 0;
            recent_.clear();
        }
    }
    Progress progress = Progress::reached;
    while (composedFrame_ < frame) {
        if (!compositor_.applying()) {
            if (!next)
                next = FrameAt(std::uint32_t(composedFrame_ + 1), wait, pending);
            if (pending) {
                progress = Progress::waiting;
                break;
            }
            if (!next)
                break;
            next = SkipHidden(next, frame);
            Begin(next);
            next = {};
        }
        if (!Continue(wait ? std::function<bool()>() : timeUp)) {
            progress = Progress::timeUp;
            break;
        }
        MaybeCheckpoint(frame);
        if (composedFrame_ < frame && timeUp && timeUp()) {
            progress = Progress::timeUp;
            break;
        }
    }
    ReleaseFileWhenCached();
    return progress;
}

// A frame that covers the whole canvas with opaque pixels, whole, and keeps nothing of what
// was under it for later, hides every frame before it.
bool GifFrameSource::Hides(const FrameView& frame) const {
    const gif::FrameInfo& info = *frame.info;
    const std::uint64_t pixels = std::uint64_t(info.width) * info.height;
    return info.left == 0 && info.top == 0 && info.width == compositor_.width() &&
           info.height == compositor_.height() && !info.clipped() && info.transparent_index < 0 &&
           info.disposal != gif::Disposal::previous && frame.pixelsDecoded >= pixels &&
           frame.indices.size() >= pixels;
}

// Composing toward a later frame, a kept frame that the next kept one hides is not drawn at
// all: a player behind its clock draws only what shows. Only kept frames are looked at: reading
// one may give up the cache, and with it the frame in hand.
FrameView GifFrameSource::SkipHidden(FrameView next, int target) {
    while (composedFrame_ + 2 <= target && std::size_t(composedFrame_ + 2) < cache_.Size()) {
        const FrameView after = cache_.At(std::size_t(composedFrame_ + 2));
        if (!Hides(after))
            break;
        ++composedFrame_;
        changedRect_ = Canvas().Bounds();
        next = after;
    }
    return next;
}

void GifFrameSource::Begin(const FrameView& frame) {
    compositor_.start(*frame.info, frame.palette, frame.indices, frame.pixelsDecoded);
    drawing_ =
        Rect{frame.info->left, frame.info->top, frame.info->width, frame.info->height}.Intersected(
            Canvas().Bounds());
}

// About a megapixel a band: a few milliseconds, so that a giant frame is drawn over several
// slices of the player's time instead of holding the UI thread for all of it.
bool GifFrameSource::Continue(const std::function<bool()>& timeUp) {
    const std::uint32_t band =
        timeUp ? std::max<std::uint32_t>(1, (1u << 20) / std::max(compositor_.width(), 1u))
               : compositor_.height();
    while (!compositor_.apply_rows(band))
        if (timeUp && timeUp())
            return false;
    changedRect_ = changedRect_.United(drawing_).United(previousRect_);
    previousRect_ = drawing_;
    ++composedFrame_;
    return true;
}

void GifFrameSource::FinishFrame() {
    if (compositor_.applying())
        Continue({});
}

void GifFrameSource::SetInspecting(bool on) {
    inspecting_ = on;
    if (!on)
        DropCheckpoints();
}

void GifFrameSource::DropCheckpoints() {
    FrameBudget::Release(checkpointBytes_ + recentBytes_);
    checkpointBytes_ = recentBytes_ = 0;
    checkpoints_.clear();
    recent_.clear();
}

bool GifFrameSource::RestoreCheckpoint(int frame) {
    const Checkpoint* best = nullptr;
    for (const std::vector<Checkpoint>* kept : {&checkpoints_, &recent_}) {
        auto after = std::upper_bound(kept->begin(), kept->end(), frame,
                                      [](int f, const Checkpoint& c) { return f < c.frame; });
        if (after != kept->begin() && (best == nullptr || std::prev(after)->frame > best->frame))
            best = &*std::prev(after);
    }
    if (best == nullptr)
        return false;
    compositor_ = best->state;
    composedFrame_ = best->frame;
    previousRect_ = best->previous;
    changedRect_ = Canvas().Bounds();
    return true;
}

// Snapshots cost a canvas each (and a saved area for restore-to-previous). Up to this much of
// them spread evenly over the frames bounds a step back to compositing one interval of frames;
// as much again keeps the frames just before the one stepped to, so that stepping back
// further mostly copies a snapshot.
constexpr std::size_t kSnapshotBytes = std::size_t{64} << 20;

void GifFrameSource::Snapshot(std::vector<Checkpoint>& into, std::size_t& bytes, std::size_t cap) {
    const std::size_t cost = compositor_.memory_bytes();
    if (bytes + cost > cap || !PictureHas(cost) || !FrameBudget::Reserve(cost))
        return;
    bytes += cost;
    into.push_back({composedFrame_, compositor_, previousRect_, cost});
}

void GifFrameSource::MaybeCheckpoint(int target) {
    if (!inspecting_ || composedFrame_ <= 0)
        return;
    const std::size_t canvasBytes = std::size_t(compositor_.width()) * compositor_.height() * 4;
    const std::size_t frames = std::max<std::size_t>(timeline_.Size(), 1);
    const std::size_t interval =
        std::max<std::size_t>(4, (frames * canvasBytes * 2 + kSnapshotBytes - 1) / kSnapshotBytes);
    if (std::size_t(composedFrame_) % interval == 0 &&
        (checkpoints_.empty() || checkpoints_.back().frame < composedFrame_))
        Snapshot(checkpoints_, checkpointBytes_, kSnapshotBytes);
    const std::size_t recentCount = std::max<std::size_t>(kSnapshotBytes / canvasBytes, 1);
    if (composedFrame_ < target && std::size_t(target - composedFrame_) <= recentCount)
        Snapshot(recent_, recentBytes_, kSnapshotBytes);
}

bool GifFrameSource::PictureHas(std::size_t bytes) const {
    const std::size_t held = readAheadBytes_ + cache_.Bytes() + checkpointBytes_ + recentBytes_;
    return held <= pictureRoom_ && bytes <= pictureRoom_ - held;
}

Rect GifFrameSource::TakeChangedRect() {
    return std::exchange(changedRect_, Rect());
}

std::int64_t GifFrameSource::TakeReadingUs() {
    return std::exchange(readingUs_, 0);
}

} // namespace zoetrel
