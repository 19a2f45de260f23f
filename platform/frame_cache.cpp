// FrameCache: one GIF's decoded frames kept in memory, within a budget shared by the process.
#include "platform/frame_cache.h"

#include <atomic>

namespace {

// Palette indices cost one byte a pixel, so 512 MiB keeps about two minutes of 1080p frames,
// while leaving a desktop with room for everything else.
std::atomic<std::size_t> budget{std::size_t{512} << 20};
std::atomic<std::size_t> used{0};

bool Reserve(std::size_t bytes) {
    std::size_t now = used.load();
    do {
        if (now + bytes > budget.load() || now + bytes < now)
            return false;
    } while (!used.compare_exchange_weak(now, now + bytes));
    return true;
}

} // namespace

FrameCache::~FrameCache() {
    used -= bytes_;
}

std::size_t FrameCache::Budget() {
    return budget.load();
}

void FrameCache::SetBudget(std::size_t bytes) {
    budget = bytes;
}

std::size_t FrameCache::Used() {
    return used.load();
}

std::size_t FrameCache::Cost(const gif::Frame& frame) {
    return sizeof(gif::Frame) + frame.indices.capacity() +
           frame.palette.capacity() * sizeof(gif::Pixel);
}

const gif::Frame* FrameCache::Offer(gif::Frame& frame) {
    if (!enabled_)
        return nullptr;
    // Trim spare capacity first: a reused buffer may be larger than this frame needs.
    frame.indices.shrink_to_fit();
    frame.palette.shrink_to_fit();
    const std::size_t cost = Cost(frame);
    if (!Reserve(cost)) {
        Disable();
        return nullptr;
    }
    bytes_ += cost;
    frames_.push_back(std::move(frame));
    frame = gif::Frame{};
    return &frames_.back();
}

void FrameCache::Disable() {
    enabled_ = false;
    used -= bytes_;
    bytes_ = 0;
    std::vector<gif::Frame>().swap(frames_);
}
