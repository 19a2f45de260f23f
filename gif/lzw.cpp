// The LZW table decoder: every table entry is a run already in the output, so a code is a copy.
#include "gif/lzw.h"

#include <bit>
#include <cstring>

namespace gif::detail {
namespace {

constexpr unsigned max_code_bits = 12;
constexpr std::uint32_t table_size = 1u << max_code_bits;

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap64(v);
    }
    return v;
}

// Copies a run that lies wholly before `dst`. Where there is room, copies whole 8-byte words:
// the bytes past the run are garbage that later output overwrites or that lies past the count
// of pixels decoded.
inline void copy_run(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t length,
                     std::uint64_t room) {
    if (length + 8u <= room) {
        std::uint32_t done = 0;
        do {
            std::uint64_t word;
            std::memcpy(&word, src + done, 8);
            std::memcpy(dst + done, &word, 8);
            done += 8;
        } while (done < length);
    } else {
        for (std::uint32_t i = 0; i < length; ++i) {
            dst[i] = src[i];
        }
    }
}

} // namespace

LzwResult decode_lzw(const std::uint8_t* data, std::size_t size, unsigned min_code_size,
                     std::uint8_t* out, std::uint64_t out_size, std::uint8_t* tables) {
    LzwResult result;
    if (min_code_size < 1 || min_code_size > 11) {
        result.end = LzwEnd::bad_code;
        return result;
    }
    // Offsets and lengths of each code's run in the output.
    auto* offsets = reinterpret_cast<std::uint32_t*>(tables);
    auto* lengths = reinterpret_cast<std::uint16_t*>(tables + table_size * sizeof(std::uint32_t));

    const std::uint32_t clear = 1u << min_code_size;
    const std::uint32_t end = clear + 1;
    const std::uint32_t literal_limit = clear < 256 ? clear : 256;
    unsigned width = min_code_size + 1;
    std::uint32_t mask = (1u << width) - 1;
    std::uint32_t next = clear + 2;
    bool has_prev = false;
    std::uint32_t prev_offset = 0, prev_length = 0;

    const std::uint64_t total_bits = std::uint64_t{size} * 8;
    std::uint64_t bit = 0;
    std::uint64_t pos = 0;

    // Once the frame is full, further codes are ignored.
    while (pos < out_size) {
        if (bit + width > total_bits) {
            result.end = LzwEnd::data_ended;
            break;
        }
        const std::uint32_t code =
            static_cast<std::uint32_t>(load64(data + (bit >> 3)) >> (bit & 7)) & mask;
        bit += width;

        std::uint32_t run_offset;
        std::uint32_t run_length;
        if (code < literal_limit) {
            out[pos] = static_cast<std::uint8_t>(code);
            run_offset = static_cast<std::uint32_t>(pos);
            run_length = 1;
            ++pos;
        } else if (code == clear) {
            width = min_code_size + 1;
            mask = (1u << width) - 1;
            next = clear + 2;
            has_prev = false;
            continue;
        } else if (code == end) {
            break;
        } else if (code < next && code > end) {
            run_offset = offsets[code];
            run_length = lengths[code];
            const std::uint64_t room = out_size - pos;
            if (run_length >= room) {
                copy_run(out + pos, out + run_offset, static_cast<std::uint32_t>(room), room);
                pos = out_size;
                break;
            }
            copy_run(out + pos, out + run_offset, run_length, room);
            run_offset = static_cast<std::uint32_t>(pos);
            pos += run_length;
        } else if (code == next && has_prev) {
            // The run the next entry will hold: the previous run and its own first index.
            const std::uint64_t room = out_size - pos;
            run_length = prev_length + 1;
            if (run_length >= room) {
                copy_run(out + pos, out + prev_offset, static_cast<std::uint32_t>(room), room);
                pos = out_size;
                break;
            }
            copy_run(out + pos, out + prev_offset, prev_length, room);
            out[pos + prev_length] = out[prev_offset];
            run_offset = static_cast<std::uint32_t>(pos);
            pos += run_length;
        } else {
            result.end = LzwEnd::bad_code;
            break;
        }

        if (has_prev && next < table_size) {
            // The new entry is the previous run plus the first index of this one, which is
            // exactly the output from the previous run's start.
            offsets[next] = prev_offset;
            lengths[next] = static_cast<std::uint16_t>(prev_length + 1);
            ++next;
        }
        if (next >= (1u << width) && width < max_code_bits) {
            ++width;
            mask = (1u << width) - 1;
        }
        has_prev = true;
        prev_offset = run_offset;
        prev_length = run_length;
    }
    result.written = pos;
    return result;
}

} // namespace gif::detail
