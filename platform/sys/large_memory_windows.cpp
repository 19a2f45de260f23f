// Large blocks on Windows: reserved and committed virtual memory, zeroed by the system.
#include "platform/sys/large_memory.h"

#include <windows.h>

namespace zoetrel {

void* AllocateLarge(std::size_t bytes) {
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeLarge(void* block, std::size_t bytes) {
    (void)bytes;
    if (block != nullptr)
        VirtualFree(block, 0, MEM_RELEASE);
}

} // namespace zoetrel
