// LZW decoding that keeps no output: a prefix table spells each code for a sink. For frames
// larger than the part of them that can be seen.
#include "gif/lzw.h"

#include <algorithm>
#include <cstring>

namespace gif::detail {
namespace {

// A table entry: the code of its prefix, its last and first indices and its length.
constexpr std::uint64_t entry(std::uint32_t prefix, std::uint8_t last, std::uint8_t first,
                              std::uint32_t length) {
    return std::uint64_t{prefix} | (std::uint64_t{last} << 16) | (std::uint64_t{first} << 24) |
           (std::uint64_t{length} << 32);
}
constexpr std::uint32_t entry_prefix(std::uint64_t e) {
    return static_cast<std::uint32_t>(e & 0xffff);
}
constexpr std::uint8_t entry_last(std::uint64_t e) {
    return static_cast<std::uint8_t>(e >> 16);
}
constexpr std::uint8_t entry_first(std::uint64_t e) {
    return static_cast<std::uint8_t>(e >> 24);
}
constexpr std::uint32_t entry_length(std::uint64_t e) {
    return static_cast<std::uint32_t>(e >> 32);
}

// Reads the code at `bit`; `data` has lzw_input_padding readable bytes past its end.
std::uint32_t read_code(const std::uint8_t* data, std::uint64_t bit, std::uint32_t mask) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, data + (bit >> 3), sizeof bytes);
    const std::uint32_t word = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                               (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
    return (word >> (bit & 7)) & mask;
}

} // namespace

LzwResult decode_lzw_to(const std::uint8_t* data, std::size_t size, unsigned min_code_size,
                        std::uint64_t out_size, std::uint64_t* table, IndexSink& sink) {
    LzwResult result;
    if (min_code_size > 11) {
        result.end = LzwEnd::bad_code;
        return result;
    }
    const std::uint32_t clear = 1u << min_code_size;
    const std::uint32_t end = clear + 1;
    const std::uint32_t literal_limit = std::min<std::uint32_t>(clear, 256);
    unsigned width = 0;
    std::uint32_t mask = 0, grow_at = 0, next = 0;
    auto restart = [&] {
        width = min_code_size + 1;
        mask = (1u << width) - 1;
        grow_at = 1u << width;
        next = clear + 2;
    };
    restart();

    const std::uint64_t total_bits = std::uint64_t{size} * 8;
    std::uint8_t text[table_size + 1]; // the longest string: a full chain plus one index
    bool has_prev = false;
    std::uint32_t prev = 0;        // the previous code
    std::uint32_t prev_length = 0; // the length of its string
    std::uint8_t prev_first = 0;   // and its first index
    std::uint64_t bit = 0, pos = 0;
    auto length_of = [&](std::uint32_t code) {
        return code < literal_limit ? std::uint32_t{1} : entry_length(table[code]);
    };
    auto first_of = [&](std::uint32_t code) {
        return code < literal_limit ? static_cast<std::uint8_t>(code) : entry_first(table[code]);
    };
    // Writes the string of `code` (a literal or an entry) into text.
    auto spell = [&](std::uint32_t code, std::uint32_t length) {
        for (std::uint32_t i = length - 1; i > 0; --i) {
            text[i] = entry_last(table[code]);
            code = entry_prefix(table[code]);
        }
        text[0] = static_cast<std::uint8_t>(code);
    };
    while (pos < out_size) { // further codes are ignored
        if (bit + width > total_bits) {
            result.end = LzwEnd::data_ended;
            break;
        }
        const std::uint32_t code = read_code(data, bit, mask);
        bit += width;
        std::uint32_t length = 0;
        std::uint8_t first = 0;
        bool repeat_first = false; // the code being defined: the previous string and its first
        if (code == clear) {
            restart();
            has_prev = false;
            continue;
        }
        if (code == end) {
            break;
        }
        if (code < literal_limit || (code < next && code > end)) {
            length = length_of(code);
            first = first_of(code);
        } else if (code == next && has_prev) {
            length = prev_length + 1;
            first = prev_first;
            repeat_first = true;
        } else {
            result.end = LzwEnd::bad_code;
            break;
        }
        const std::uint64_t room = out_size - pos;
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, room));
        if (sink.wants(pos, count)) {
            if (repeat_first) {
                spell(prev, prev_length);
                text[prev_length] = first;
            } else {
                spell(code, length);
            }
            sink.put(pos, text, count);
        }
        if (length >= room) {
            pos = out_size;
            break;
        }
        pos += length;
        if (has_prev && next < table_size) {
            // The previous string plus the first index of this one.
            table[next] = entry(prev, first, prev_first, prev_length + 1);
            ++next;
        }
        if (next >= grow_at && width < max_code_bits) {
            ++width;
            mask = (1u << width) - 1;
            grow_at = width < max_code_bits ? 1u << width : table_size;
        }
        has_prev = true;
        prev = code;
        prev_length = length;
        prev_first = first;
    }
    result.written = pos;
    return result;
}

} // namespace gif::detail
