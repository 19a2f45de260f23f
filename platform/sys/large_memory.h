// Large blocks of memory for decoded frames, from the OS directly, on large pages where allowed.
#pragma once

#include <cstddef>

namespace zoetrel {

/// Reserves `bytes` of zero-initialised memory, committed page by page as it is first written,
/// asking for large pages where the OS offers them (fewer page faults for big frames). Returns
/// nullptr when the OS refuses.
void* AllocateLarge(std::size_t bytes);

/// Returns a block from AllocateLarge() of the same size.
void FreeLarge(void* block, std::size_t bytes);

} // namespace zoetrel
