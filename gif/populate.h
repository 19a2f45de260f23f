// populate: a large block's pages put in place before it is written whole.
#pragma once

#include <cstddef>

namespace gif::detail {

/// Blocks from this size on are worth putting in place: taking a page at its first write costs a
/// fault for each 4 KiB, and for a 1080p frame those cost more than decoding it.
constexpr std::size_t populated_bytes = std::size_t{1} << 20;

/// Puts the pages of `block` in place, as writing it would, at a cost per slice instead of a
/// fault per page; where the system cannot, they come as written.
void populate(void* block, std::size_t bytes) noexcept;

} // namespace gif::detail
