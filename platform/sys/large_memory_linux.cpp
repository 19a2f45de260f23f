// Large blocks on Linux: anonymous mappings marked for transparent huge pages.
#include "platform/sys/large_memory.h"

#include <sys/mman.h>

namespace zoetrel {

void* AllocateLarge(std::size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    // A 2 MiB page takes one fault where 4 KiB pages take 512; the hint is harmless if refused.
    madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

void FreeLarge(void* block, std::size_t bytes) {
    if (block != nullptr)
        munmap(block, bytes);
}

} // namespace zoetrel
