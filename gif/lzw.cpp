// The LZW table decoder: every table entry is a run already in the output, so a code is a copy.
#include "gif/lzw.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gif::detail {
namespace {

// A run is at most one entry longer than the longest table entry; copies round up to 8 bytes.
constexpr std::uint64_t longest_write = table_size + 16;

// A run in the output: offset in the low half, length in the high half.
constexpr std::uint64_t run(std::uint64_t offset, std::uint64_t length) {
    return offset | (length << 32);
}
constexpr std::uint32_t run_offset(std::uint64_t r) {
    return static_cast<std::uint32_t>(r);
}
constexpr std::uint32_t run_length(std::uint64_t r) {
    return static_cast<std::uint32_t>(r >> 32);
}
constexpr std::uint64_t one_longer = std::uint64_t{1} << 32;

#if defined(_MSC_VER) && !defined(__clang__)
#define GIF_NOINLINE __declspec(noinline)
#else
#define GIF_NOINLINE [[gnu::noinline]]
#endif

// Standard C++ before C++23 has no byte swap; compilers turn this into one instruction.
constexpr std::uint64_t swap_bytes(std::uint64_t v) {
    v = ((v & 0x00ff00ff00ff00ffu) << 8) | ((v >> 8) & 0x00ff00ff00ff00ffu);
    v = ((v & 0x0000ffff0000ffffu) << 16) | ((v >> 16) & 0x0000ffff0000ffffu);
    return (v << 32) | (v >> 32);
}
static_assert(swap_bytes(0x0102030405060708u) == 0x0807060504030201u);

// Eight code-stream bytes as a little-endian number, whatever the machine's byte order.
inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = swap_bytes(v);
    }
    return v;
}

// Copies a run that lies wholly before `dst` in whole 8-byte words; the caller guarantees room.
// The bytes past the run are garbage that later output overwrites or that lies past the count
// of pixels decoded.
inline void copy_words(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t length) {
    std::uint32_t done = 0;
    do {
        std::uint64_t word;
        std::memcpy(&word, src + done, 8);
        std::memcpy(dst + done, &word, 8);
        done += 8;
    } while (done < length);
}

// Copies a run byte by byte, for the end of the output.
inline void copy_bytes(std::uint8_t* dst, const std::uint8_t* src, std::uint64_t length) {
    for (std::uint64_t i = 0; i < length; ++i) {
        dst[i] = src[i];
    }
}

// Decoder state shared by the hot loop and the careful step.
struct State {
    const std::uint8_t* data;
    std::uint64_t bit;
    std::uint8_t* out;
    std::uint64_t pos;
    std::uint64_t* table;
    std::uint32_t next;
    std::uint32_t mask;
    unsigned width;
    std::uint32_t grow_at; ///< next code that widens the codes; table_size at 12 bits
    std::uint64_t prev;    ///< the previous code's run
};

// The hot loop, while any code fits in the input and any run (with its rounding) in the output;
// there is always a previous run. Returns at a clear, end or bad code (for the careful step), at
// a limit, or when the table fills up. With a full table no entries are added. Table entries
// hold the previous run; the entry's own run is one longer.
template <bool TableFull>
GIF_NOINLINE void decode_fast(State& state, std::uint64_t fast_bits, std::uint64_t fast_pos,
                              std::uint32_t literal_limit, std::uint32_t end) {
    const std::uint8_t* const data = state.data;
    std::uint8_t* const out = state.out;
    std::uint64_t* const table = state.table;
    std::uint64_t bit = state.bit;
    std::uint64_t pos = state.pos;
    std::uint32_t next = state.next;
    std::uint32_t mask = state.mask;
    unsigned width = state.width;
    std::uint32_t grow_at = state.grow_at;
    std::uint64_t prev = state.prev;
    const std::uint32_t first_entry = end + 1;
    for (;;) {
        // Codes that surely fit: each takes at most 12 bits and writes at most longest_write.
        if (bit > fast_bits || pos >= fast_pos) {
            break;
        }
        std::uint64_t budget = std::min((fast_bits - bit) / max_code_bits + 1,
                                        (fast_pos - pos + longest_write - 1) / longest_write);
        bool stop = false;
        for (; budget > 0; --budget) {
            const std::uint32_t code =
                static_cast<std::uint32_t>(load64(data + (bit >> 3)) >> (bit & 7)) & mask;
            std::uint64_t current;
            if (code < literal_limit) {
                out[pos] = static_cast<std::uint8_t>(code);
                current = run(pos, 1);
                ++pos;
            } else if (code - first_entry < next - first_entry) {
                const std::uint64_t entry = table[code] + one_longer;
                copy_words(out + pos, out + run_offset(entry), run_length(entry));
                current = run(pos, run_length(entry));
                pos += run_length(entry);
            } else if (!TableFull && code == next) {
                const std::uint32_t length = run_length(prev);
                copy_words(out + pos, out + run_offset(prev), length);
                out[pos + length] = out[run_offset(prev)];
                current = run(pos, length + 1);
                pos += length + 1;
            } else {
                stop = true; // clear, end or a bad code: the careful step
                break;
            }
            bit += width;
            if constexpr (!TableFull) {
                table[next] = prev;
                ++next;
                if (next >= grow_at) {
                    if (width == max_code_bits) {
                        prev = current;
                        stop = true; // the table is full
                        break;
                    }
                    ++width;
                    mask = (1u << width) - 1;
                    grow_at = width < max_code_bits ? 1u << width : table_size;
                }
            }
            prev = current;
        }
        if (stop) {
            break;
        }
    }
    state.bit = bit;
    state.pos = pos;
    state.next = next;
    state.mask = mask;
    state.width = width;
    state.grow_at = grow_at;
    state.prev = prev;
}

} // namespace

LzwResult decode_lzw(const std::uint8_t* data, std::size_t size, unsigned min_code_size,
                     std::uint8_t* out, std::uint64_t out_size, std::uint64_t* table) {
    LzwResult result;
    // Sizes 0 and 1 are below what the format asks for, but some encoders write them and browsers
    // decode them like any other: a clear code of 1 or 2, codes one bit wider.
    if (min_code_size > 11) {
        result.end = LzwEnd::bad_code;
        return result;
    }
    const std::uint32_t clear = 1u << min_code_size;
    const std::uint32_t end = clear + 1;
    const std::uint32_t literal_limit = clear < 256 ? clear : 256;
    State s{data, 0, out, 0, table, clear + 2, 0, 0, 0, 0};
    auto restart = [&] {
        s.width = min_code_size + 1;
        s.mask = (1u << s.width) - 1;
        s.grow_at = 1u << s.width;
        s.next = clear + 2;
    };
    restart();
    bool has_prev = false;

    const std::uint64_t total_bits = std::uint64_t{size} * 8;
    const std::uint64_t fast_bits = total_bits >= max_code_bits ? total_bits - max_code_bits : 0;
    const std::uint64_t fast_pos = out_size > longest_write ? out_size - longest_write : 0;

    for (;;) {
        if (has_prev && s.bit <= fast_bits && s.pos < fast_pos) {
            if (s.next < table_size) {
                decode_fast<false>(s, fast_bits, fast_pos, literal_limit, end);
            }
            if (s.next >= table_size) {
                decode_fast<true>(s, fast_bits, fast_pos, literal_limit, end);
            }
        }

        // One code, every bound checked.
        if (s.pos >= out_size) {
            break; // further codes are ignored
        }
        if (s.bit + s.width > total_bits) {
            result.end = LzwEnd::data_ended;
            break;
        }
        const std::uint32_t code =
            static_cast<std::uint32_t>(load64(data + (s.bit >> 3)) >> (s.bit & 7)) & s.mask;
        s.bit += s.width;
        const std::uint64_t room = out_size - s.pos;
        std::uint64_t current;
        if (code < literal_limit) {
            out[s.pos] = static_cast<std::uint8_t>(code);
            current = run(s.pos, 1);
            ++s.pos;
        } else if (code == clear) {
            restart();
            has_prev = false;
            continue;
        } else if (code == end) {
            break;
        } else if (code < s.next && code > end) {
            const std::uint64_t entry = table[code] + one_longer;
            const std::uint64_t length = run_length(entry);
            if (length >= room) {
                copy_bytes(out + s.pos, out + run_offset(entry), room);
                s.pos = out_size;
                break;
            }
            copy_bytes(out + s.pos, out + run_offset(entry), length);
            current = run(s.pos, length);
            s.pos += length;
        } else if (code == s.next && has_prev) {
            const std::uint64_t length = run_length(s.prev);
            if (length + 1 >= room) {
                copy_bytes(out + s.pos, out + run_offset(s.prev), room);
                s.pos = out_size;
                break;
            }
            copy_bytes(out + s.pos, out + run_offset(s.prev), length);
            out[s.pos + length] = out[run_offset(s.prev)];
            current = run(s.pos, length + 1);
            s.pos += length + 1;
        } else {
            result.end = LzwEnd::bad_code;
            break;
        }
        if (has_prev && s.next < table_size) {
            // The previous run plus the first index of this one: the output from its start.
            table[s.next] = s.prev;
            ++s.next;
        }
        if (s.next >= s.grow_at && s.width < max_code_bits) {
            ++s.width;
            s.mask = (1u << s.width) - 1;
            s.grow_at = s.width < max_code_bits ? 1u << s.width : table_size;
        }
        has_prev = true;
        s.prev = current;
    }
    result.written = s.pos;
    return result;
}

} // namespace gif::detail
