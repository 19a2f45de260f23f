// LZW decoding of one frame's image data into palette indices (internal to the engine).
#pragma once

#include <cstddef>
#include <cstdint>

namespace gif::detail {

/// How a frame's code stream ended.
enum class LzwEnd : std::uint8_t {
    end_code,   ///< the end code, or the frame filled up (further codes are ignored)
    data_ended, ///< the data ran out before an end code
    bad_code    ///< a code that cannot be decoded (beyond the table, or a bad code size)
};

struct LzwResult {
    LzwEnd end = LzwEnd::end_code;
    std::uint64_t written = 0; ///< indices written, at most the output size
};

/// Codes are at most 12 bits wide, so the table holds at most this many codes.
constexpr unsigned max_code_bits = 12;
constexpr std::uint32_t table_size = 1u << max_code_bits;

/// Entries of the table the decoder needs; the caller owns it so nothing is allocated per frame.
constexpr std::size_t lzw_table_entries = table_size + 1;

/// Extra readable bytes the decoder may load past the end of `data` (their values are unused).
constexpr std::size_t lzw_input_padding = 8;

/// Decodes `size` bytes of code stream (with `lzw_input_padding` readable bytes after them)
/// straight into `out`, writing at most `out_size` indices. `table` holds lzw_table_entries.
LzwResult decode_lzw(const std::uint8_t* data, std::size_t size, unsigned min_code_size,
                     std::uint8_t* out, std::uint64_t out_size, std::uint64_t* table);

/// Receives the indices of a frame that shows only part of what it stores, as they decode.
class IndexSink {
public:
    /// `count` indices that belong at stored position `at` onwards (stored order); each call
    /// starts where the previous one ended.
    virtual void put(std::uint64_t at, const std::uint8_t* indices, std::uint32_t count) = 0;

    /// False when none of the `count` indices from stored position `at` would be kept: the
    /// decoder then skips spelling them out, so output that falls outside costs one step a
    /// code. May say true for indices it then drops.
    virtual bool wants(std::uint64_t at, std::uint32_t count) const = 0;

protected:
    ~IndexSink() = default;
};

/// Decodes like decode_lzw (same result for the same input and size), but hands the indices to
/// `sink` instead of keeping them, so that `out_size` costs time, never memory. `table` holds
/// lzw_table_entries.
LzwResult decode_lzw_to(const std::uint8_t* data, std::size_t size, unsigned min_code_size,
                        std::uint64_t out_size, std::uint64_t* table, IndexSink& sink);

} // namespace gif::detail
