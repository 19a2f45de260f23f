// Linux: a file mapped read-only, and the SIGBUS guard that keeps a shrunken file from killing us.
#include "platform/sys/mapped_file.h"

#include <atomic>
#include <csignal>
#include <limits>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace zoetrel {

namespace {

// The guard's records: plain atomics, so the signal handler reads them without locks.
struct Range {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> changed{false};
};
constexpr int kRanges = 64;
Range ranges[kRanges];
std::mutex claiming; // only between threads that map or unmap
struct sigaction previous {};
std::uintptr_t pageSize = 4096;

void PassOn(int signal, siginfo_t* info, void* context) {
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler == SIG_IGN)
        return;
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != nullptr) {
        previous.sa_handler(signal);
        return;
    }
    // As if nobody had been here: the default action ends the process with the signal.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Range& range : ranges) {
        const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= range.end.load(std::memory_order_acquire))
            continue;
        // The file lost this page: zeros stand in for it, and the load runs again on them.
        void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
        if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED) {
            range.changed.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    PassOn(signal, info, context);
}

void InstallGuard() {
    static std::once_flag once;
    std::call_once(once, [] {
        pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previous);
    });
}

} // namespace

MappedFile::~MappedFile() {
    if (data_ == nullptr)
        return;
    {
        const std::lock_guard lock(claiming);
        ranges[slot_].begin.store(0, std::memory_order_release);
        ranges[slot_].end.store(0, std::memory_order_release);
    }
    ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

bool MappedFile::Map(const RegularFile& file) {
    if (file.Descriptor() < 0)
        return false;
    if (file.Size() == 0)
        return true;
    if (file.Size() > std::numeric_limits<std::size_t>::max())
        return false;
    InstallGuard();
    const auto size = static_cast<std::size_t>(file.Size());
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Descriptor(), 0);
    if (data == MAP_FAILED)
        return false;
    const std::lock_guard lock(claiming);
    for (int slot = 0; slot < kRanges; ++slot) {
        Range& range = ranges[slot];
        if (range.begin.load(std::memory_order_acquire) != 0)
            continue;
        range.changed.store(false);
        range.end.store(reinterpret_cast<std::uintptr_t>(data) + size, std::memory_order_release);
        range.begin.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
        data_ = static_cast<const std::uint8_t*>(data);
        size_ = size;
        slot_ = slot;
        return true;
    }
    ::munmap(data, size); // every record in use: the caller reads this one instead
    return false;
}

bool MappedFile::Changed() const {
    return slot_ >= 0 && ranges[slot_].changed.load(std::memory_order_acquire);
}

} // namespace zoetrel
