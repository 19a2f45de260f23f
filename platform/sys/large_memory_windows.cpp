// Large blocks on Windows: address space reserved whole, memory committed a run of pages at a time
// where a write first touches it. Committing the whole reservation would charge every picture's
// 32 MiB cache block against the system's commit limit from the start; Linux charges only the
// pages touched, and so does this.
#include "platform/sys/large_memory.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zoetrel {

namespace {

// Committed per fault: one allocation granule, so a frame written row by row takes few faults.
constexpr std::uintptr_t kCommitRun = 64 * 1024;

// The reservations the fault handler may commit in: plain atomics, read without locks while
// another thread may be adding or removing one.
struct Reservation {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
};
constexpr int kReservations = 256;
Reservation reservations[kReservations];
std::mutex claiming;

LONG CALLBACK CommitOnFirstTouch(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record.NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const auto address = static_cast<std::uintptr_t>(record.ExceptionInformation[1]);
    for (const Reservation& reservation : reservations) {
        const std::uintptr_t begin = reservation.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = reservation.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end)
            continue;
        const std::uintptr_t from = begin + (address - begin) / kCommitRun * kCommitRun;
        const std::uintptr_t to = end - from < kCommitRun ? end : from + kCommitRun;
        // Out of commit charge, the write fails as it would have without us.
        if (VirtualAlloc(reinterpret_cast<void*>(from), to - from, MEM_COMMIT, PAGE_READWRITE) ==
            nullptr)
            return EXCEPTION_CONTINUE_SEARCH;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void* AllocateLarge(std::size_t bytes) {
    static void* const handler = AddVectoredExceptionHandler(1, CommitOnFirstTouch);
    if (handler == nullptr || bytes == 0)
        return nullptr;
    void* block = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_READWRITE);
    if (block == nullptr)
        return nullptr;
    const std::lock_guard lock(claiming);
    for (Reservation& reservation : reservations) {
        if (reservation.begin.load(std::memory_order_relaxed) != 0)
            continue;
        const auto begin = reinterpret_cast<std::uintptr_t>(block);
        reservation.end.store(begin + bytes, std::memory_order_release);
        reservation.begin.store(begin, std::memory_order_release);
        return block;
    }
    // Every record is taken: this block is committed whole instead.
    if (VirtualAlloc(block, bytes, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        VirtualFree(block, 0, MEM_RELEASE);
        return nullptr;
    }
    return block;
}

void FreeLarge(void* block, std::size_t bytes) {
    (void)bytes;
    if (block == nullptr)
        return;
    {
        const std::lock_guard lock(claiming);
        const auto begin = reinterpret_cast<std::uintptr_t>(block);
        for (Reservation& reservation : reservations) {
            if (reservation.begin.load(std::memory_order_relaxed) == begin) {
                reservation.begin.store(0, std::memory_order_release);
                reservation.end.store(0, std::memory_order_release);
                break;
            }
        }
    }
    VirtualFree(block, 0, MEM_RELEASE);
}

} // namespace zoetrel
