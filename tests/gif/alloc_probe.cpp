// Replaces the global operator new to watch what the engine allocates.
#include "alloc_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#define ZOETREL_BLOCK_SIZE _msize
#else
#include <malloc.h>
#define ZOETREL_BLOCK_SIZE malloc_usable_size
#endif

namespace {
// Atomic, as operator new and delete update these from whichever thread allocates or frees.
std::atomic<std::size_t> largest{0};
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> baseline{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> failFrom{0};
} // namespace

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    std::size_t seen = largest.load();
    // A failed exchange reloads seen, so the loop ends once the stored maximum is at least size.
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
    // Zero means no ceiling. The size is already recorded, so a refused request still counts in
    // largest_allocation().
    const std::size_t ceiling = failFrom.load();
    if (ceiling != 0 && size >= ceiling) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would pass for exhausted memory.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        // Counts the block's usable size, not the requested one, because operator delete can read
        // the same figure back from the pointer alone.
        const std::size_t now = live.fetch_add(ZOETREL_BLOCK_SIZE(p)) + ZOETREL_BLOCK_SIZE(p);
        std::size_t high = peak.load();
        while (now > high && !peak.compare_exchange_weak(high, now)) {
        }
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    if (p != nullptr) {
        // Must come before free(), after which the block's size can't be read.
        live.fetch_sub(ZOETREL_BLOCK_SIZE(p));
    }
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace enginetest {

void reset_largest_allocation() {
    largest = 0;
}

std::size_t largest_allocation() {
    return largest.load();
}

void reset_peak_live_bytes() {
    baseline = live.load();
    peak = baseline.load();
}

std::size_t peak_live_bytes() {
    const std::size_t high = peak.load();
    const std::size_t base = baseline.load();
    // A peak of 1500 over a baseline of 1000 gives 500. The comparison keeps the unsigned
    // subtraction from wrapping.
    return high > base ? high - base : 0;
}

void fail_allocations_from(std::size_t bytes) {
    failFrom = bytes;
}

} // namespace enginetest
