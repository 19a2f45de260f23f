// Records the largest single allocation, to show that hostile input allocates nothing big.
#pragma once

#include <cstddef>

namespace enginetest {

/// Forgets the allocations seen so far.
void reset_largest_allocation();

/// The largest operator new request since the last reset.
std::size_t largest_allocation();

} // namespace enginetest
