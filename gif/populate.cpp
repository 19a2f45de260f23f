// Putting a large block's pages in place a slice at a time.
#include "gif/populate.h"

#include <cstdint>

// Under AddressSanitizer the pages stay as its allocator leaves them.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#define ZOETREL_POPULATE 1
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace gif::detail {

void populate(void* block, std::size_t bytes) noexcept {
#if defined(ZOETREL_POPULATE)
    if (bytes < (std::size_t{1} << 20)) {
        return;
    }
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    std::uintptr_t at = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    // In slices: the address space stays locked while a slice is put in place, and the window's
    // thread may be waiting meanwhile to map memory. Before Linux 5.14, or when memory is short,
    // the rest comes page by page as it is written.
    constexpr std::uintptr_t slice = std::uintptr_t{2} << 20;
    for (; at < end; at += slice) {
        const std::uintptr_t n = end - at < slice ? end - at : slice;
        if (madvise(reinterpret_cast<void*>(at), n, MADV_POPULATE_WRITE) != 0) {
            return;
        }
    }
#else
    (void)block;
    (void)bytes;
#endif
}

} // namespace gif::detail
