// WebPFrameReader: runs libwebp's animation decoder ahead of playback on a thread of its own.
#include "platform/playback/webp_frame_reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>
#include <webp/demux.h>

namespace zoetrel {

namespace {

// The area's pixels as up to 256 colours and an index a pixel; false when it has more colours.
bool Palettize(const std::uint32_t* canvas, int canvasWidth, const Rect& area,
               std::vector<std::uint32_t>& palette, std::vector<std::uint8_t>& indices) {
    constexpr std::uint32_t kSlots = 1024; // a quarter full at most: short probes
    std::uint32_t keys[kSlots];
    std::int16_t taken[kSlots];
    std::fill(std::begin(taken), std::end(taken), std::int16_t(-1));
    palette.clear();
    indices.resize(std::size_t(area.width) * std::size_t(area.height));
    std::size_t at = 0;
    std::uint32_t last = 0;
    std::uint8_t lastIndex = 0;
    bool haveLast = false;
    for (int y = area.y; y < area.Bottom(); ++y) {
        const std::uint32_t* row = canvas + std::size_t(y) * std::size_t(canvasWidth);
        for (int x = area.x; x < area.Right(); ++x) {
            const std::uint32_t pixel = row[x];
            // A run of equal pixels skips the lookup. haveLast is needed because 0 is a pixel
            // value too, so last alone cannot tell that nothing was seen yet.
            if (!haveLast || pixel != last) {
                // The product wraps at 32 bits and the shift keeps its top 10, so a slot is 0 to
                // 1023, matching kSlots; change one and the other must follow. Pixel 1 gives
                // 2654435761 >> 22 = 632.
                std::uint32_t slot = (pixel * 2654435761u) >> 22;
                while (taken[slot] >= 0 && keys[slot] != pixel)
                    slot = (slot + 1) & (kSlots - 1);
                if (taken[slot] < 0) {
                    if (palette.size() == 256)
                        return false;
                    taken[slot] = std::int16_t(palette.size());
                    keys[slot] = pixel;
                    palette.push_back(pixel);
                }
                last = pixel;
                lastIndex = std::uint8_t(taken[slot]);
                haveLast = true;
            }
            indices[at++] = lastIndex;
        }
    }
    return true;
}

} // namespace

// Overwrites without blending; rect must lie inside the canvas. With indices, pixels is a palette;
// without them, it holds the area's pixels row after row.
void Patch::DrawOnto(std::uint32_t* canvas, int canvasWidth) const {
    const auto width = std::size_t(rect.width);
    for (int y = 0; y < rect.height; ++y) {
        std::uint32_t* row = canvas + std::size_t(rect.y + y) * std::size_t(canvasWidth) + rect.x;
        if (indices.empty()) {
            std::memcpy(row, pixels.data() + std::size_t(y) * width, width * 4);
            continue;
        }
        const std::uint8_t* index = indices.data() + std::size_t(y) * width;
        for (std::size_t x = 0; x < width; ++x)
            row[x] = pixels[index[x]];
    }
}

void WebPFrameReader::DecoderDeleter::operator()(WebPAnimDecoder* decoder) const {
    WebPAnimDecoderDelete(decoder);
}

// ahead is raised to at least 1 because CanDecode() stops at nextWanted_ + ahead_: with 0, the
// frame asked for would not decode and Get() would wait forever.
WebPFrameReader::WebPFrameReader(Decoder decoder, std::vector<Rect> areas, std::size_t ahead,
                                 std::uint64_t maxBytes)
    : decoder_(std::move(decoder)), areas_(std::move(areas)),
      ahead_(std::max<std::size_t>(ahead, 1)), maxBytes_(maxBytes) {
    thread_ = std::thread([this] { Run(); });
}

// The flag is set under the mutex so that the worker cannot miss it between testing its condition
// and going to sleep. The join also waits for a running onReady_, so that handler must not wait
// for the destroying thread.
WebPFrameReader::~WebPFrameReader() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

Patch WebPFrameReader::Cut(const std::uint32_t* canvas, int canvasWidth, const Rect& area) {
    Patch patch{area, {}, {}};
    if (Palettize(canvas, canvasWidth, area, patch.pixels, patch.indices))
        return patch;
    patch.indices = {};
    patch.pixels.resize(std::size_t(area.width) * std::size_t(area.height));
    for (int y = 0; y < area.height; ++y)
        std::memcpy(patch.pixels.data() + std::size_t(y) * std::size_t(area.width),
                    canvas + std::size_t(area.y + y) * std::size_t(canvasWidth) + area.x,
                    std::size_t(area.width) * 4);
    return patch;
}

// Call with mutex_ held. With nextWanted_ 5 and ahead_ 3, frames up to 7 may decode. A frame ahead
// is counted at four bytes a pixel, since its patch is not cut yet: 100 × 50 needs room for 20,000
// bytes.
bool WebPFrameReader::CanDecode() const {
    if (endedAt_ >= 0 || next_ >= areas_.size() || next_ >= nextWanted_ + ahead_)
        return false;
    // The frame asked for always decodes; those ahead of it, within the bytes they may hold.
    const Rect& area = areas_[next_];
    const std::uint64_t most = std::uint64_t(area.width) * std::uint64_t(area.height) * 4;
    return next_ <= nextWanted_ || decodedBytes_ + most <= maxBytes_;
}

void WebPFrameReader::Run() {
    std::uint64_t generation = 0;
    int canvasWidth = 0;
    {
        WebPAnimInfo info{};
        if (WebPAnimDecoderGetInfo(decoder_.get(), &info))
            canvasWidth = int(info.canvas_width);
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || CanDecode(); });
        if (stop_)
            return;
        // Generation and index are copied under one lock, so the decoder, which only moves
        // forward, is reset exactly when next_ went back to 0.
        const bool restart = generation != generation_;
        generation = generation_;
        const std::uint32_t index = next_;
        lock.unlock();
        if (restart)
            WebPAnimDecoderReset(decoder_.get());
        // libwebp owns this buffer and reuses it for the next frame, so the area is copied out
        // before then.
        std::uint8_t* pixels = nullptr;
        int timestamp = 0;
        bool decoded = WebPAnimDecoderGetNext(decoder_.get(), &pixels, &timestamp) != 0;
        std::unique_ptr<Patch> patch;
        if (decoded) {
            // An exception leaving the thread's function would end the program.
            try {
                patch = std::make_unique<Patch>(Cut(reinterpret_cast<const std::uint32_t*>(pixels),
                                                    canvasWidth, areas_[index]));
            } catch (const std::bad_alloc&) {
                decoded = false;
            }
        }
        lock.lock();
        // Storing this result would overwrite the next_ and endedAt_ that Want() has just reset.
        if (generation != generation_)
            continue; // decoding starts again from the first frame
        if (!decoded) {
            // A damaged frame, or one memory cannot hold, ends the animation before it.
            endedAt_ = index;
        } else {
            next_ = index + 1;
            // Frames before the one wanted are decoded only because each canvas builds on the one
            // before; they are not kept.
            if (index >= nextWanted_) {
                decodedBytes_ += patch->Bytes();
                decoded_.emplace(index, std::move(patch));
            }
        }
        ready_.notify_all();
        NotifyIfReady(lock);
    }
}

// Entered and left with the lock held, but released during the call so that the handler may call
// back into the reader. pending_ is cleared first, so one TryGet() brings at most one call.
void WebPFrameReader::NotifyIfReady(std::unique_lock<std::mutex>& lock) {
    if (pending_ == kNone || !Ready(std::uint32_t(pending_)) || !onReady_)
        return;
    pending_ = kNone;
    const std::function<void()> ready = onReady_;
    lock.unlock();
    ready();
    lock.lock();
}

void WebPFrameReader::SetOnReady(std::function<void()> ready) {
    const std::lock_guard lock(mutex_);
    onReady_ = std::move(ready);
}

// Call with mutex_ held. Once frame 7 is taken, nextWanted_ is 8; wanting 3 then starts over, and
// 0 to 2 are decoded and dropped on the way.
void WebPFrameReader::Want(std::uint32_t index) {
    if (index < nextWanted_) {
        // Earlier than what was read: decode again from the first frame. A frame being decoded
        // now belongs to the old pass and is dropped when it comes.
        ++generation_;
        decoded_.clear();
        decodedBytes_ = 0;
        next_ = 0;
        endedAt_ = -1;
    }
    nextWanted_ = index;
    while (!decoded_.empty() && decoded_.begin()->first < index) {
        decodedBytes_ -= decoded_.begin()->second->Bytes();
        decoded_.erase(decoded_.begin());
    }
    wake_.notify_all();
}

// Ready also covers a frame that will not come, past the last one or from a failed one on, so that
// nobody waits for it forever.
bool WebPFrameReader::Ready(std::uint32_t index) const {
    return decoded_.count(index) != 0 || index >= areas_.size() ||
           (endedAt_ >= 0 && index >= endedAt_);
}

std::unique_ptr<Patch> WebPFrameReader::Take(std::uint32_t index) {
    // Moves on even when nothing is found, so asking for the same index again counts as going back
    // and decodes from the first frame.
    nextWanted_ = index + 1;
    const auto found = decoded_.find(index);
    if (found == decoded_.end())
        return nullptr;
    std::unique_ptr<Patch> patch = std::move(found->second);
    decodedBytes_ -= patch->Bytes();
    decoded_.erase(found);
    wake_.notify_all();
    return patch;
}

// Blocks until the frame is there or cannot come; null means the latter. Clearing pending_ cancels
// the notice an earlier TryGet() was waiting for.
std::unique_ptr<Patch> WebPFrameReader::Get(std::uint32_t index) {
    std::unique_lock lock(mutex_);
    Want(index);
    pending_ = kNone;
    ready_.wait(lock, [&] { return Ready(index); });
    return Take(index);
}

// Null with pending true means not yet, and onReady_, if set, is called later; null with pending
// false means there is no such frame.
std::unique_ptr<Patch> WebPFrameReader::TryGet(std::uint32_t index, bool& pending) {
    const std::lock_guard lock(mutex_);
    Want(index);
    pending = !Ready(index);
    if (pending) {
        pending_ = index;
        return nullptr;
    }
    pending_ = kNone;
    return Take(index);
}

bool WebPFrameReader::WaitForPending(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (pending_ == kNone)
        return true;
    // Copied because NotifyIfReady() may clear pending_ during the wait.
    const auto index = std::uint32_t(pending_);
    return ready_.wait_for(lock, timeout, [&] { return Ready(index); });
}

std::int64_t WebPFrameReader::EndedAt() const {
    const std::lock_guard lock(mutex_);
    return endedAt_;
}

} // namespace zoetrel
