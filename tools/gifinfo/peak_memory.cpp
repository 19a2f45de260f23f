// Peak resident memory of this process, from getrusage where there is one.
#include "peak_memory.h"

#if defined(__linux__) || defined(__APPLE__)
#include <sys/resource.h>
#endif

namespace gifinfo {

std::optional<std::uint64_t> peak_resident_bytes() {
#if defined(__linux__) || defined(__APPLE__)
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        return std::nullopt;
    }
#if defined(__APPLE__)
    return static_cast<std::uint64_t>(usage.ru_maxrss); // bytes there
#else
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024; // KiB on Linux
#endif
#else
    return std::nullopt;
#endif
}

} // namespace gifinfo
