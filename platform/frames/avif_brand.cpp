// Whether a file is an AVIF, from its type box alone: the same with or without libavif.
#include "platform/frames/avif_inspect.h"

#include <algorithm>
#include <cstring>

namespace frames {

bool is_avif(std::span<const std::uint8_t> data) {
    if (data.size() < 16 || std::memcmp(data.data() + 4, "ftyp", 4) != 0) {
        return false;
    }
    const std::size_t box = (std::size_t{data[0]} << 24) | (std::size_t{data[1]} << 16) |
                            (std::size_t{data[2]} << 8) | data[3];
    const std::size_t end = std::min(box, data.size());
    // The major brand, then (past the minor version) the compatible ones.
    for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
        if (std::memcmp(data.data() + at, "avif", 4) == 0 ||
            std::memcmp(data.data() + at, "avis", 4) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace frames
