// PatchFrameReader: decodes an animation's frames ahead of playback and composites them.
#include "platform/playback/patch_frame_reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <system_error>
#include <utility>

namespace zoetrel {

namespace {

// The area's pixels as up to 256 colours and an index a pixel; false when it has more colours.
bool Palettize(const std::uint32_t* canvas, int canvasWidth, const Rect& area,
               FrameBuffer<std::uint32_t>& palette, FrameBuffer<std::uint8_t>& indices) {
    // Every pixel looks itself up: with 256 colours at most in 4096 slots nearly every colour
    // sits in its own slot, and a lookup that finds it at once costs less than the mispredicted
    // branches of checking for runs first (2.6 times less on frames of a 1080p video).
    constexpr int kBits = 12;
    constexpr std::uint32_t kSlots = 1u << kBits;
    std::uint32_t keys[kSlots];
    std::int16_t taken[kSlots];
    std::fill(std::begin(keys), std::end(keys), 0u);
    std::fill(std::begin(taken), std::end(taken), std::int16_t(-1));
    palette.clear();
    indices.resize(std::size_t(area.width) * std::size_t(area.height));
    std::uint8_t* out = indices.data();
    for (int y = area.y; y < area.Bottom(); ++y) {
        const std::uint32_t* row = canvas + std::size_t(y) * std::size_t(canvasWidth) + area.x;
        for (int x = 0; x < area.width; ++x) {
            const std::uint32_t pixel = row[x];
            std::uint32_t slot = (pixel * 2654435761u) >> (32 - kBits);
            if (keys[slot] == pixel && taken[slot] >= 0) [[likely]] {
                *out++ = std::uint8_t(taken[slot]);
                continue;
            }
            while (taken[slot] >= 0 && keys[slot] != pixel)
                slot = (slot + 1) & (kSlots - 1);
            if (taken[slot] < 0) {
                if (palette.size() == 256)
                    return false;
                taken[slot] = std::int16_t(palette.size());
                keys[slot] = pixel;
                palette.push_back(pixel);
            }
            *out++ = std::uint8_t(taken[slot]);
        }
    }
    return true;
}

// Draws a frame's own pixels onto the canvas by its blend.
void Draw(std::uint32_t* canvas, int canvasWidth, const FrameLayout& frame,
          const std::uint32_t* pixels) {
    const Rect& r = frame.rect;
    for (int y = 0; y < r.height; ++y) {
        std::uint32_t* row = canvas + std::size_t(r.y + y) * std::size_t(canvasWidth) + r.x;
        const std::uint32_t* own = pixels + std::size_t(y) * std::size_t(r.width);
        if (frame.blend == FrameBlend::replace) {
            std::memcpy(row, own, std::size_t(r.width) * 4);
            continue;
        }
        for (int x = 0; x < r.width; ++x) {
            const std::uint32_t source = own[x];
            const std::uint32_t alpha = source >> 24;
            if (alpha == 0xff) {
                row[x] = source;
                continue;
            }
            const std::uint32_t under = row[x];
            if (frame.blend == FrameBlend::overWebP) {
                // libwebp's own integer steps, so that the canvas is libwebp's to the bit.
                const std::uint32_t scale = 256 - alpha;
                const std::uint32_t rb = (((under & 0x00ff00ffu) * scale) >> 8) & 0x00ff00ffu;
                const std::uint32_t ag = (((under >> 8) & 0x00ff00ffu) * scale) & 0xff00ff00u;
                row[x] = source + (rb | ag);
                continue;
            }
            std::uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const std::uint32_t kept = (((under >> shift) & 0xff) * (255 - alpha) + 127) / 255;
                out |= std::min<std::uint32_t>(((source >> shift) & 0xff) + kept, 255) << shift;
            }
            row[x] = out;
        }
    }
}

} // namespace

Rect AreaChangedBy(const std::vector<FrameLayout>& frames, std::uint32_t index, int canvasWidth,
                   int canvasHeight) {
    if (index == 0)
        return {0, 0, canvasWidth, canvasHeight};
    Rect area = frames[index].rect;
    if (frames[index - 1].dispose != FrameDispose::none)
        area = area.United(frames[index - 1].rect);
    return area;
}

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

PatchFrameReader::PatchFrameReader(std::vector<FrameLayout> frames, FrameDecoder decode,
                                   std::vector<Rect> areas, int canvasWidth, int canvasHeight,
                                   std::size_t ahead, std::uint64_t maxBytes, unsigned threads)
    : frames_(std::move(frames)), decode_(std::move(decode)), areas_(std::move(areas)),
      width_(canvasWidth), height_(canvasHeight), ahead_(std::max<std::size_t>(ahead, 1)),
      maxBytes_(maxBytes) {
    try {
        threads_.emplace_back([this] { Composite(); });
        for (unsigned i = 0; i < std::max(threads, 1u); ++i)
            threads_.emplace_back([this] { Decode(); });
    } catch (const std::system_error&) {
        // No more threads to be had: one decoding worker beside the compositor will do.
        if (threads_.size() < 2) {
            {
                const std::lock_guard lock(mutex_);
                stop_ = true;
            }
            wake_.notify_all();
            for (std::thread& thread : threads_)
                thread.join();
            throw;
        }
    }
}

PatchFrameReader::~PatchFrameReader() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

Patch PatchFrameReader::Cut(const std::uint32_t* canvas, int canvasWidth, const Rect& area,
                            bool palettize) {
    Patch patch{area, {}, {}};
    if (palettize && Palettize(canvas, canvasWidth, area, patch.pixels, patch.indices))
        return patch;
    patch.indices = {};
    patch.pixels.resize(std::size_t(area.width) * std::size_t(area.height));
    for (int y = 0; y < area.height; ++y)
        std::memcpy(patch.pixels.data() + std::size_t(y) * std::size_t(area.width),
                    canvas + std::size_t(area.y + y) * std::size_t(canvasWidth) + area.x,
                    std::size_t(area.width) * 4);
    return patch;
}

std::uint64_t PatchFrameReader::FrameBytes(std::uint32_t index) const {
    const Rect& area = areas_[index];
    return std::uint64_t(area.width) * std::uint64_t(area.height) * 4;
}

bool PatchFrameReader::CanDecode() const {
    if (nextDecode_ >= frames_.size() || nextDecode_ >= nextWanted_ + ahead_ ||
        (failedAt_ >= 0 && nextDecode_ >= failedAt_))
        return false;
    // Frames up to the one asked for always decode; those ahead of it, within the bytes they
    // may hold (a frame decoded and its patch count about the same).
    return nextDecode_ <= nextWanted_ || heldBytes_ + FrameBytes(nextDecode_) <= maxBytes_;
}

void PatchFrameReader::Decode() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || CanDecode(); });
        if (stop_)
            return;
        const std::uint64_t generation = generation_;
        const std::uint32_t index = nextDecode_++;
        const std::uint64_t bytes = FrameBytes(index);
        heldBytes_ += bytes;
        const Rect& rect = frames_[index].rect;
        Raw raw{TakeSpare(), false};
        lock.unlock();
        try {
            const std::size_t pixels = std::size_t(rect.width) * std::size_t(rect.height);
            if (raw.pixels.capacity() < pixels)
                raw.pixels = {}; // not moved over into the larger buffer
            raw.pixels.resize(pixels);
            raw.decoded = decode_(index, raw.pixels.data());
        } catch (const std::bad_alloc&) {
            raw.decoded = false;
        }
        lock.lock();
        if (generation != generation_ || !raw.decoded)
            KeepSpare(std::move(raw.pixels));
        if (generation != generation_)
            continue; // decoding starts again from the first frame; its bytes were let go
        if (!raw.decoded && (failedAt_ < 0 || index < failedAt_))
            failedAt_ = index;
        raw_.emplace(index, std::move(raw));
        wake_.notify_all();
    }
}

void PatchFrameReader::Composite() {
    // The canvas as the previous frame left it, disposed: what the next frame is drawn over.
    // libwebp starts some frames from a cleared canvas instead (its key frames: the first, one
    // that covers the canvas opaquely or unblended, one after a frame cleared that covered it or
    // was itself a key frame); each time the canvas under them is clear or covered already, so
    // drawing every frame over the last canvas gives the same pixels.
    std::vector<std::uint32_t> canvas;
    FrameBuffer<std::uint32_t> saved; // under a frame that restores it
    std::uint64_t generation = ~std::uint64_t{0};
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] {
            return stop_ || generation != generation_ || raw_.count(nextComposite_) != 0;
        });
        if (stop_)
            return;
        const bool restart = generation != generation_;
        generation = generation_;
        const auto found = raw_.find(nextComposite_);
        if (found == raw_.end()) {
            if (restart) {
                lock.unlock();
                canvas.assign(std::size_t(width_) * std::size_t(height_), 0u);
                lock.lock();
            }
            continue;
        }
        const std::uint32_t index = nextComposite_;
        Raw raw = std::move(found->second);
        raw_.erase(found);
        lock.unlock();
        std::unique_ptr<Patch> patch;
        if (raw.decoded) {
            try {
                if (restart || canvas.empty())
                    canvas.assign(std::size_t(width_) * std::size_t(height_), 0u);
                const FrameLayout& frame = frames_[index];
                const Rect& r = frame.rect;
                if (frame.dispose == FrameDispose::previous)
                    saved = Cut(canvas.data(), width_, r, false).pixels;
                Draw(canvas.data(), width_, frame, raw.pixels.data());
                patch =
                    std::make_unique<Patch>(Cut(canvas.data(), width_, areas_[index], palettize_));
                if (frame.dispose == FrameDispose::background)
                    for (int y = 0; y < r.height; ++y)
                        std::fill_n(canvas.data() + std::size_t(r.y + y) * std::size_t(width_) +
                                        r.x,
                                    r.width, 0u);
                else if (frame.dispose == FrameDispose::previous)
                    Patch{r, std::move(saved), {}}.DrawOnto(canvas.data(), width_);
            } catch (const std::bad_alloc&) {
                patch.reset();
            }
        }
        lock.lock();
        KeepSpare(std::move(raw.pixels));
        if (generation != generation_)
            continue; // the frame belonged to the pass before; the canvas starts again
        heldBytes_ -= FrameBytes(index);
        if (!patch) {
            // A damaged frame, or one memory cannot hold, ends the animation before it.
            endedAt_ = index;
        } else {
            ++nextComposite_;
            if (index >= nextWanted_) {
                heldBytes_ += patch->Bytes();
                decoded_.emplace(index, std::move(patch));
            }
        }
        wake_.notify_all();
        ready_.notify_all();
        NotifyIfReady(lock);
    }
}

FrameBuffer<std::uint32_t> PatchFrameReader::TakeSpare() {
    if (spare_.empty())
        return {};
    FrameBuffer<std::uint32_t> pixels = std::move(spare_.back());
    spare_.pop_back();
    return pixels;
}

void PatchFrameReader::KeepSpare(FrameBuffer<std::uint32_t> pixels) {
    std::size_t bytes = pixels.capacity() * 4;
    for (const FrameBuffer<std::uint32_t>& spare : spare_)
        bytes += spare.capacity() * 4;
    if (pixels.capacity() != 0 && bytes <= kSpareBytes)
        spare_.push_back(std::move(pixels));
}

void PatchFrameReader::NotifyIfReady(std::unique_lock<std::mutex>& lock) {
    if (pending_ == kNone || !Ready(std::uint32_t(pending_)) || !onReady_)
        return;
    pending_ = kNone;
    const std::function<void()> ready = onReady_;
    lock.unlock();
    ready();
    lock.lock();
}

void PatchFrameReader::SetOnReady(std::function<void()> ready) {
    const std::lock_guard lock(mutex_);
    onReady_ = std::move(ready);
}

void PatchFrameReader::Want(std::uint32_t index) {
    if (index < nextWanted_) {
        // Earlier than what was read: decode again from the first frame. Frames being decoded
        // now belong to the old pass and are dropped when they come.
        ++generation_;
        raw_.clear();
        decoded_.clear();
        heldBytes_ = 0;
        nextDecode_ = 0;
        nextComposite_ = 0;
        failedAt_ = -1;
        endedAt_ = -1;
    }
    nextWanted_ = index;
    while (!decoded_.empty() && decoded_.begin()->first < index) {
        heldBytes_ -= decoded_.begin()->second->Bytes();
        decoded_.erase(decoded_.begin());
    }
    wake_.notify_all();
}

bool PatchFrameReader::Ready(std::uint32_t index) const {
    return decoded_.count(index) != 0 || index >= areas_.size() ||
           (endedAt_ >= 0 && index >= endedAt_);
}

std::unique_ptr<Patch> PatchFrameReader::Take(std::uint32_t index) {
    nextWanted_ = index + 1;
    const auto found = decoded_.find(index);
    if (found == decoded_.end())
        return nullptr;
    std::unique_ptr<Patch> patch = std::move(found->second);
    heldBytes_ -= patch->Bytes();
    decoded_.erase(found);
    wake_.notify_all();
    return patch;
}

std::unique_ptr<Patch> PatchFrameReader::Get(std::uint32_t index) {
    std::unique_lock lock(mutex_);
    Want(index);
    pending_ = kNone;
    ready_.wait(lock, [&] { return Ready(index); });
    return Take(index);
}

std::unique_ptr<Patch> PatchFrameReader::TryGet(std::uint32_t index, bool& pending) {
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

bool PatchFrameReader::WaitForPending(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (pending_ == kNone)
        return true;
    const auto index = std::uint32_t(pending_);
    return ready_.wait_for(lock, timeout, [&] { return Ready(index); });
}

} // namespace zoetrel
