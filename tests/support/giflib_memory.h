// giflib reading a GIF held in memory, for the checks and benchmarks that compare against it.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace testgif {

/// Where giflib has read to in `bytes`, which must outlive the GifFileType opened on it.
struct MemoryReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position = 0;
};

inline int read_memory(GifFileType* file, GifByteType* buffer, int wanted) {
    auto* reader = static_cast<MemoryReader*>(file->UserData);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(wanted),
                                                reader->bytes->size() - reader->position);
    std::memcpy(buffer, reader->bytes->data() + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

/// DGifOpen on `reader`; null on failure, with giflib's error code in `error`.
inline GifFileType* giflib_open(MemoryReader& reader, int* error) {
    return DGifOpen(&reader, read_memory, error);
}

} // namespace testgif
