// Peak resident memory of this process.
#pragma once

#include <cstdint>
#include <optional>

namespace gifinfo {

/// The most resident memory this process has held so far, in bytes; nothing where the system
/// does not tell.
std::optional<std::uint64_t> peak_resident_bytes();

} // namespace gifinfo
