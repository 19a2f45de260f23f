// populate: a large block's pages put in place before it is written whole.
#pragma once

#include <cstddef>

namespace gif::detail {

/// Puts the pages of `block` in place, as writing it would, at a cost per slice instead of a
/// fault per page; where the system cannot, they come as written. Only blocks of 1 MiB and more
/// are worth it: for a 1080p frame, a fault for each 4 KiB costs more than decoding it.
void populate(void* block, std::size_t bytes) noexcept;

} // namespace gif::detail
