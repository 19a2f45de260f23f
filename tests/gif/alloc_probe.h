// Watches the test's allocations: the largest single request, the most bytes live at once, and
// a ceiling above which requests fail, to show what hostile input and tight memory do.
#pragma once

#include <cstddef>

namespace enginetest {

/// Forgets the allocations seen so far.
void reset_largest_allocation();

/// The largest operator new request since the last reset.
std::size_t largest_allocation();

/// Starts counting the most bytes live at once from the bytes live now.
void reset_peak_live_bytes();

/// The most bytes live at once since the last reset, beyond those live at the reset.
std::size_t peak_live_bytes();

/// Requests of `bytes` or more throw std::bad_alloc, on every thread, until set back to 0.
void fail_allocations_from(std::size_t bytes);

} // namespace enginetest
