// FrameBudget: the bytes of decoded frames that all animations of the process may hold together.
#include "platform/playback/frame_budget.h"

#include <atomic>

namespace zoetrel {

namespace {
// Palette indices cost one byte a pixel, so 512 MiB keeps about 250 frames of 1080p while
// leaving a desktop room for everything else.
std::atomic<std::size_t> limit{std::size_t{512} << 20};
std::atomic<std::size_t> used{0};
} // namespace

std::size_t FrameBudget::Limit() {
    return limit.load();
}

void FrameBudget::SetLimit(std::size_t bytes) {
    limit = bytes;
}

bool FrameBudget::Reserve(std::size_t bytes) {
    std::size_t now = used.load();
    do {
        if (now + bytes < now || now + bytes > limit.load())
            return false;
    } while (!used.compare_exchange_weak(now, now + bytes));
    return true;
}

void FrameBudget::Release(std::size_t bytes) {
    used -= bytes;
}

std::size_t FrameBudget::Used() {
    return used.load();
}

} // namespace zoetrel
