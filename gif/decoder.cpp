// Streaming GIF parser: header, palettes, extensions and images, one frame per call.
#include "gif/gif.h"
#include "gif/interlace.h"
#include "gif/lzw.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace gif {
namespace {

// The first three are the block bytes that open() and next_encoded_frame() branch on; the last two
// are the extension labels whose content is used. Any other extension is stepped over by its
// sub-blocks.
constexpr std::uint8_t extension_introducer = 0x21;
constexpr std::uint8_t image_separator = 0x2c;
constexpr std::uint8_t trailer = 0x3b;
constexpr std::uint8_t graphic_control_label = 0xf9;
constexpr std::uint8_t application_label = 0xff;

// Low byte first: 0x2c 0x01 gives 0x012c, 300. There is no bounds check here, so callers test the
// remaining length first.
std::uint16_t read16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The raw value is three bits wide; 0 and 5 to 7 fall through to unspecified.
Disposal disposal_from_raw(std::uint8_t raw) {
    switch (raw) {
    case 1:
        return Disposal::keep;
    case 2:
        return Disposal::background;
    case 3:
    case 4: // some encoders write restore-to-previous as 4, and browsers read it so
        return Disposal::previous;
    default:
        return Disposal::unspecified;
    }
}

// Uses the declaration order of Status as its ranking, so reordering the enumerators changes which
// problem record() keeps.
int severity(Status status) {
    return static_cast<int>(status);
}

std::string frame_text(std::uint32_t index) {
    return "frame " + std::to_string(index + 1);
}

// 134217728 as "134,217,728". Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on
// std::string::insert here.
std::string grouped(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // in "1234" that is i = 1. The i > 0 test keeps "123" from starting with one.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

} // namespace

std::string too_large_sentence(std::uint64_t width, std::uint64_t height,
                               std::uint64_t most_pixels) {
    return "The picture is " + std::to_string(width) + " × " + std::to_string(height) +
           " pixels, too large for this viewer (at most " + grouped(most_pixels) + " pixels)";
}

namespace {

// Writes the visible part of a clipped frame's indices, de-interlaced, and drops the rest.
class VisibleRows final : public detail::IndexSink {
public:
    // Keeps only the pointer: `out` needs room for width * height indices and must outlive the
    // sink.
    VisibleRows(const FrameInfo& info, std::uint8_t* out)
        : stored_width_(info.stored_width), stored_height_(info.stored_height), width_(info.width),
          height_(info.height), interlaced_(info.interlaced), out_(out) {}

    // `at` counts indices in stored order over the full declared frame. A run is split at row
    // ends: with a stored width of 10, at = 27 and count = 8 give 3 indices in row 2 from column
    // 7, then 5 in row 3.
    void put(std::uint64_t at, const std::uint8_t* indices, std::uint32_t count) override {
        std::uint64_t row = at / stored_width_;
        std::uint32_t column = static_cast<std::uint32_t>(at % stored_width_);
        while (count > 0) {
            const std::uint32_t n = std::min(count, stored_width_ - column);
            const std::uint32_t y =
                interlaced_
                    ? detail::interlaced_row(static_cast<std::uint32_t>(row), stored_height_)
                    : static_cast<std::uint32_t>(row);
            // Output rows are width_ apart, not stored_width_, so the kept part is packed. Dropped
            // indices still advance the position below, or later rows would shift.
            if (y < height_ && column < width_) {
                std::memcpy(out_ + std::uint64_t{y} * width_ + column, indices,
                            std::min(n, width_ - column));
            }
            indices += n;
            count -= n;
            ++row;
            column = 0;
        }
    }

    // Tells whether put() could keep any of a run. A yes may be too generous, as when a run starts
    // right of the canvas in the last visible row and ends below it, but a no means nothing in the
    // run is visible.
    bool wants(std::uint64_t at, std::uint32_t count) const override {
        // Must come before the divisions: clipping makes width_ zero whenever the stored width is
        // zero.
        if (width_ == 0 || height_ == 0 || count == 0) {
            return false;
        }
        const std::uint64_t first = at / stored_width_;
        const std::uint64_t last = (at + count - 1) / stored_width_;
        if (first == last && at % stored_width_ >= width_) {
            return false; // right of the canvas
        }
        // Later rows of the run only lie further down, so the first row decides.
        if (!interlaced_) {
            return first < height_;
        }
        // The rows of each pass that can be seen are the first ones it stores.
        const std::uint32_t starts[4] = {0, 4, 2, 1};
        const std::uint32_t steps[4] = {8, 8, 4, 2};
        std::uint64_t pass_start = 0;
        for (int pass = 0; pass < 4; ++pass) {
            // Rows this pass stores, rounded up. For a stored height of 10 the passes hold 2, 1, 2
            // and 5 rows; with 5 rows visible, the first 1, 1, 1 and 2 of them can be seen. The
            // `seen` count tests height_ against the start first because the subtraction is
            // unsigned.
            const std::uint64_t stored =
                (stored_height_ + steps[pass] - 1 - starts[pass]) / steps[pass];
            const std::uint64_t seen =
                height_ > starts[pass] ? (height_ - starts[pass] + steps[pass] - 1) / steps[pass]
                                       : 0;
            // Overlap of the run's rows with the visible rows at the head of this pass. Without
            // seen > 0, a run crossing the start of a pass with no visible rows would count as
            // wanted.
            if (seen > 0 && first < pass_start + seen && last >= pass_start) {
                return true;
            }
            // Moves on by all the stored rows, not just the visible ones, because `first` and
            // `last` count stored rows.
            pass_start += stored;
        }
        return false;
    }

private:
    std::uint32_t stored_width_, stored_height_, width_, height_;
    bool interlaced_;
    std::uint8_t* out_;
};

} // namespace

// Only stores its arguments; parsing begins with open().
Decoder::Decoder(std::span<const std::uint8_t> data, Limits limits)
    : data_(data), limits_(limits) {}

// Keeps the worst status met so far. At equal severity the earlier message stays, so the first
// damaged frame is the one named.
void Decoder::record(Status status, std::string message) {
    if (severity(status) > severity(status_)) {
        status_ = status;
        message_ = std::move(message);
    }
}

// Ends reading until rewind() or open() clears stopped_.
void Decoder::stop(Status status, std::string message) {
    stopped_ = true;
    record(status, std::move(message));
}

// Follows the chain of length bytes up to the zero one. On false, `at` is set to the data's end.
bool Decoder::skip_sub_blocks(std::size_t& at) const {
    while (at < data_.size()) {
        const std::size_t length = data_[at];
        ++at;
        if (length == 0) {
            return true;
        }
        at += length;
    }
    // A last length may have carried `at` past the end; pulling it back keeps later `size - at`
    // subtractions from wrapping.
    at = data_.size();
    return false;
}

bool Decoder::read_palette(std::size_t& at, unsigned bits, std::vector<Pixel>& out) const {
    // From 2 entries for bits = 0 to 256 for bits = 7. `at` must not lie beyond the data, since
    // the check below subtracts it. On failure neither `at` nor `out` changes.
    const std::size_t entries = std::size_t{2} << bits;
    if (data_.size() - at < entries * 3) {
        return false;
    }
    out.resize(entries);
    const std::uint8_t* p = data_.data() + at;
    for (std::size_t i = 0; i < entries; ++i, p += 3) {
        // Stored as red, green, blue, and made opaque: 10 20 30 in hex becomes 0xff102030.
        out[i] = 0xff000000u | (Pixel{p[0]} << 16) | (Pixel{p[1]} << 8) | Pixel{p[2]};
    }
    at += entries * 3;
    return true;
}

// Reads the extension at `at` (just past its introducer); false when the data ends inside it.
bool Decoder::read_extension(std::size_t& at, Control& control) {
    if (at >= data_.size()) {
        return false;
    }
    const std::uint8_t label = data_[at++];
    if (at >= data_.size()) {
        return false;
    }
    const std::size_t first = data_[at];
    // Content is used only when the first sub-block is whole. `at` stays on its length byte, so
    // the skip at the end walks the entire chain and reports a cut.
    if (first != 0 && data_.size() - at - 1 >= first) {
        const std::uint8_t* block = data_.data() + at + 1;
        if (label == graphic_control_label && first >= 4) {
            // A packed byte of 0x09 gives disposal 2 and, from its lowest bit, a transparent index
            // taken from block[3]. A second graphic control before the same image overwrites the
            // first.
            control.disposal_raw = static_cast<std::uint8_t>((block[0] >> 2) & 7);
            control.delay_cs = read16(block + 1);
            control.transparent_index =
                (block[0] & 1) ? static_cast<std::int16_t>(block[3]) : std::int16_t{-1};
        } else if (label == application_label && first == 11 &&
                   (std::memcmp(block, "NETSCAPE2.0", 11) == 0 ||
                    std::memcmp(block, "ANIMEXTS1.0", 11) == 0)) {
            // The loop count sits in the sub-block after the name. The tests run left to right,
            // each making the next read possible: the length byte exists, it is at least 3, and
            // that many bytes follow.
            const std::size_t second = at + 1 + first;
            if (second < data_.size() && data_[second] >= 3 &&
                data_.size() - second - 1 >= data_[second] && data_[second + 1] == 1) {
                const std::uint16_t count = read16(data_.data() + second + 2);
                // The file counts repeats after the first play, so 3 becomes 4 plays. Zero, the
                // format's mark for endless looping, stays 0. The wider type holds 65535 + 1.
                loop_rule_.plays = count == 0 ? 0 : std::uint32_t{count} + 1;
            }
        }
    }
    return skip_sub_blocks(at);
}

Status Decoder::check_frame_budget(std::uint64_t frame_pixels, bool interlaced) const {
    const std::uint64_t canvas =
        std::uint64_t{screen_.canvas_width} * std::uint64_t{screen_.canvas_height};
    // Canvas, saved canvas, one frame's indices (twice for an interlaced frame). Every term is
    // below 2^35, so the sum cannot overflow.
    const std::uint64_t bytes = canvas * 8 + frame_pixels * (interlaced ? 2 : 1);
    // For a canvas of 1000 × 1000 and an interlaced frame of the same size, the sum is 8,000,000 +
    // 2,000,000 bytes.
    if (canvas > limits_.max_canvas_pixels || frame_pixels > limits_.max_canvas_pixels ||
        bytes > limits_.max_total_bytes) {
        return Status::limit_exceeded;
    }
    return Status::ok;
}

// The inverse of check_frame_budget() for a frame filling the canvas: 8 bytes plus 1 or 2 of
// indices a pixel. A budget of 9,000,000 bytes allows 1,000,000 pixels without interlacing.
std::uint64_t largest_canvas_pixels(const Limits& limits, bool interlaced) {
    // Canvas and saved canvas, 4 bytes a pixel each, and a frame as large as the canvas.
    return std::min(limits.max_canvas_pixels, limits.max_total_bytes / (interlaced ? 10 : 9));
}

void Decoder::clip_to_canvas(FrameInfo& info) const {
    const std::uint32_t width = screen_.canvas_width, height = screen_.canvas_height;
    // A frame starting at or past the edge gets no width, which also keeps the subtraction from
    // wrapping. On a canvas 100 wide, left = 90 and a stored width of 30 leave 10. The stored size
    // is kept, since the compressed data still covers all of it.
    info.width = info.left >= width ? 0
                                    : static_cast<std::uint16_t>(std::min<std::uint32_t>(
                                          info.stored_width, width - info.left));
    info.height = info.top >= height ? 0
                                     : static_cast<std::uint16_t>(std::min<std::uint32_t>(
                                           info.stored_height, height - info.top));
}

Status Decoder::open() {
    // Everything is reset first, so open() can be called again. opened_ turns true only at the
    // very end, so after a failure next_encoded_frame() and rewind() do nothing.
    opened_ = false;
    stopped_ = false;
    status_ = Status::ok;
    message_ = status_message(Status::ok);
    frames_read_ = 0;
    loop_rule_ = {};
    screen_ = {};
    global_palette_.clear();

    // Sets the status directly instead of through record(): nothing earlier is left to outrank it.
    auto fail = [this](Status status, std::string message) {
        status_ = status;
        message_ = std::move(message);
        stopped_ = true;
        return status;
    };
    if (data_.empty()) {
        return fail(Status::empty_file, status_message(Status::empty_file));
    }
    if (data_.size() < 6 || std::memcmp(data_.data(), "GIF", 3) != 0 ||
        (std::memcmp(data_.data() + 3, "87a", 3) != 0 &&
         std::memcmp(data_.data() + 3, "89a", 3) != 0)) {
        return fail(Status::not_a_gif, status_message(Status::not_a_gif));
    }
    // The 6 signature bytes and 7 of screen description. Tested after the signature, so a short
    // file that begins correctly is reported as having no picture, not as another format.
    if (data_.size() < 13) {
        return fail(Status::no_frames, "The file ends before its first picture");
    }
    const std::uint8_t* d = data_.data();
    screen_.screen_width = read16(d + 6);
    screen_.screen_height = read16(d + 8);
    const std::uint8_t flags = d[10];
    screen_.background_index = d[11];
    std::size_t at = 13;
    if (flags & 0x80) {
        screen_.has_global_palette = true;
        if (!read_palette(at, flags & 7, global_palette_)) {
            return fail(Status::no_frames, "The file ends before its first picture");
        }
    }
    // Frame reading starts here, and rewind() returns here.
    first_block_ = at;

    // Find the first image to size the canvas; looping extensions before it count already.
    Control control;
    std::uint64_t first_pixels = 0;
    bool first_interlaced = false;
    for (;;) {
        if (at >= data_.size()) {
            return fail(Status::no_frames, "The file ends before its first picture");
        }
        const std::uint8_t block = data_[at++];
        if (block == extension_introducer) {
            // The control values read here are dropped, because next_encoded_frame() reads the
            // same extensions again from first_block_. What lasts is loop_rule_.
            if (!read_extension(at, control)) {
                return fail(Status::no_frames, "The file ends before its first picture");
            }
        } else if (block == image_separator) {
            if (data_.size() - at < 9) {
                return fail(Status::no_frames, "The file ends before its first picture");
            }
            const std::uint32_t left = read16(d + at), top = read16(d + at + 2);
            const std::uint32_t width = read16(d + at + 4), height = read16(d + at + 6);
            // The canvas grows to hold the whole first frame: a screen 100 wide with left = 20 and
            // width = 120 gives 140. Only later frames can therefore be clipped. The sums can
            // exceed 16 bits.
            screen_.canvas_width = std::max<std::uint32_t>(screen_.screen_width, left + width);
            screen_.canvas_height = std::max<std::uint32_t>(screen_.screen_height, top + height);
            first_pixels = std::uint64_t{width} * height;
            first_interlaced = (d[at + 8] & 0x40) != 0;
            break;
        } else {
            return fail(Status::no_frames, status_message(Status::no_frames));
        }
    }
    if (check_frame_budget(first_pixels, first_interlaced) != Status::ok) {
        return fail(Status::limit_exceeded,
                    too_large_sentence(screen_.canvas_width, screen_.canvas_height,
                                       largest_canvas_pixels(limits_, first_interlaced)));
    }
    position_ = first_block_;
    opened_ = true;
    return Status::ok;
}

// Leaves status_, message_ and loop_rule_ alone, so damage found in one play is still reported in
// the next.
void Decoder::rewind() {
    if (!opened_) {
        return;
    }
    position_ = first_block_;
    frames_read_ = 0;
    stopped_ = false;
}

// Joins the sub-blocks into one run of bytes for the LZW decoder. False means the data ended
// before the closing zero length; what was there is kept.
bool Decoder::gather_image_data(std::size_t& at, std::vector<std::uint8_t>& compressed) {
    compressed.clear();
    bool complete = false;
    while (at < data_.size()) {
        const std::size_t length = data_[at++];
        if (length == 0) {
            complete = true;
            break;
        }
        const std::size_t available = std::min(length, data_.size() - at);
        compressed.insert(compressed.end(), data_.begin() + static_cast<std::ptrdiff_t>(at),
                          data_.begin() + static_cast<std::ptrdiff_t>(at + available));
        at += available;
    }
    // Added even after a cut, because FrameDecoder::decode() subtracts this padding to find the
    // number of code bytes.
    compressed.insert(compressed.end(), detail::lzw_input_padding, std::uint8_t{0});
    return complete;
}

// Returns true for a cut frame too, with `complete` false; the call after it then returns false.
// Frames read before a problem stay valid, so most endings here are `truncated` and only a file
// without any frame is an outright failure.
bool Decoder::next_encoded_frame(EncodedFrame& out) {
    if (!opened_ || stopped_) {
        return false;
    }
    // The file ends before the next frame's descriptor is whole.
    auto end_of_data = [this] {
        if (frames_read_ == 0) {
            stop(Status::no_frames, "The file ends before its first picture");
        } else {
            // frames_read_ is also the zero-based index of the missing frame: after three frames
            // this names frame 4.
            stop(Status::truncated, "The file is cut short before " + frame_text(frames_read_));
        }
        return false;
    };
    const std::uint8_t* d = data_.data();
    // Fresh for each call, so a graphic control applies to the next image only and does not carry
    // over.
    Control control;
    std::size_t at = position_;
    for (;;) {
        if (at >= data_.size()) {
            position_ = at;
            return end_of_data();
        }
        const std::uint8_t block = d[at++];
        if (block == trailer) {
            position_ = at;
            if (frames_read_ == 0) {
                stop(Status::no_frames, status_message(Status::no_frames));
            } else {
                // A proper end: reading stops and the status stays as it was.
                stopped_ = true;
            }
            return false;
        }
        if (block == extension_introducer) {
            if (!read_extension(at, control)) {
                position_ = at;
                return end_of_data();
            }
            continue;
        }
        if (block != image_separator) {
            position_ = at;
            if (frames_read_ == 0) {
                stop(Status::no_frames, status_message(Status::no_frames));
            } else {
                stop(Status::truncated,
                     "The file holds unreadable data before " + frame_text(frames_read_));
            }
            return false;
        }
        break;
    }
    // Tested only once another image has begun, so a file with exactly max_frames frames and then
    // a trailer is not reported as cut.
    if (frames_read_ >= limits_.max_frames) {
        position_ = at;
        stop(frames_read_ == 0 ? Status::limit_exceeded : Status::truncated,
             "The file has more than " + std::to_string(limits_.max_frames) +
                 " frames; the rest are not shown");
        return false;
    }

    if (data_.size() - at < 9) {
        position_ = data_.size();
        return end_of_data();
    }
    FrameInfo& info = out.info;
    // `out` is reused between calls, so fields not set below, such as min_code_size for a frame
    // cut before its data, must not keep the last frame's values.
    info = FrameInfo{};
    info.index = frames_read_;
    info.left = read16(d + at);
    info.top = read16(d + at + 2);
    info.stored_width = read16(d + at + 4);
    info.stored_height = read16(d + at + 6);
    // Only the part inside the canvas is kept: a frame far larger than a small screen costs
    // what it shows, not what it declares.
    clip_to_canvas(info);
    const std::uint8_t flags = d[at + 8];
    at += 9;
    info.interlaced = (flags & 0x40) != 0;
    info.disposal_raw = control.disposal_raw;
    info.disposal = disposal_from_raw(control.disposal_raw);
    info.transparent_index = control.transparent_index;
    info.delay_cs = control.delay_cs;
    info.delay_ms = played_delay_ms(control.delay_cs);
    info.has_local_palette = (flags & 0x80) != 0;

    const std::uint64_t pixels = std::uint64_t{info.width} * info.height;
    // A clipped frame is de-interlaced as it decodes, without the stored-order copy.
    if (check_frame_budget(pixels, info.interlaced && !info.clipped()) != Status::ok) {
        position_ = at;
        if (frames_read_ == 0) {
            stop(Status::limit_exceeded, "The first frame is too large for this viewer");
        } else {
            stop(Status::truncated, "Frame " + std::to_string(frames_read_ + 1) +
                                        " is too large for this viewer; it and the frames "
                                        "after it are not shown");
        }
        return false;
    }

    // From here on the frame is there, as in browsers, whatever of it the file still holds: cut
    // in its palette or before its data, it is a frame with no pixels (the first one shows the
    // empty canvas).
    bool whole = true;
    if (info.has_local_palette) {
        whole = read_palette(at, flags & 7, out.palette);
        if (!whole) {
            // read_palette() left the previous frame's colours in `out`. With none, the compositor
            // paints indices opaque black.
            out.palette.clear();
            at = data_.size();
        }
    } else {
        out.palette = global_palette_;
    }
    // Also covers a file that ends just before the code size byte.
    if (whole && at >= data_.size()) {
        whole = false;
    }
    if (whole) {
        info.min_code_size = d[at++];
        out.complete = gather_image_data(at, out.data);
    } else {
        // Padding alone, so decode() arrives at zero code bytes.
        out.data.assign(detail::lzw_input_padding, std::uint8_t{0});
        out.complete = false;
    }
    position_ = at;
    info.file_end = at;
    // Counted before the stop below and even when cut, so the frame's index and the number of
    // frames read agree.
    ++frames_read_;
    if (!out.complete) {
        stop(Status::truncated, "The file is cut short in " + frame_text(info.index));
    }
    return true;
}

// Damaged picture data is recorded but the frame is still returned and reading goes on: the next
// frame's position came from the sub-block lengths, not from decoding the codes.
bool Decoder::next_frame(Frame& out) {
    if (!next_encoded_frame(encoded_)) {
        return false;
    }
    std::string message;
    const Status damage = frame_decoder_.decode(encoded_, out, message);
    if (damage != Status::ok) {
        record(damage, std::move(message));
    }
    return true;
}

// The table is allocated once and, like linear_, is scratch space for each decode(), so one
// FrameDecoder must not run two decodes at the same time.
FrameDecoder::FrameDecoder() : lzw_table_(detail::lzw_table_entries) {}

// Takes one of three routes: a clipped frame goes through VisibleRows, an unclipped interlaced one
// through linear_ and then into display order, and the rest straight into out.indices.
Status FrameDecoder::decode(const EncodedFrame& encoded, Frame& out, std::string& message) {
    const FrameInfo& info = encoded.info;
    out.info = info;
    out.palette = encoded.palette;
    const unsigned min_code_size = info.min_code_size;
    const std::uint64_t pixels = std::uint64_t{info.width} * info.height;
    const std::uint64_t stored_pixels = std::uint64_t{info.stored_width} * info.stored_height;
    const bool clipped = info.clipped();
    // A buffer reused for a larger frame gets exactly what it needs: growing it would double it.
    if (out.indices.capacity() < pixels) {
        // Swapping with an empty buffer frees the old block before the new one is reserved, so the
        // two are not held together.
        decltype(out.indices)().swap(out.indices);
        out.indices.reserve(pixels);
    }
    // This does not clear what a reused buffer held, so readers must go by pixels_decoded and not
    // by the size of `indices`.
    out.indices.resize(pixels);
    // Relies on the padding that next_encoded_frame() adds to both whole and cut frames; without
    // it the unsigned subtraction would wrap.
    const std::size_t code_bytes = encoded.data.size() - detail::lzw_input_padding;
    detail::LzwResult result;
    if (clipped) {
        VisibleRows visible(info, out.indices.data());
        // Decodes up to the stored pixel count, not the visible one, because the codes run through
        // the hidden parts as well.
        result = detail::decode_lzw_to(encoded.data.data(), code_bytes, min_code_size,
                                       stored_pixels, lzw_table_.data(), visible);
    } else {
        std::uint8_t* target = out.indices.data();
        if (info.interlaced) {
            linear_.resize(pixels);
            target = linear_.data();
        }
        result = detail::decode_lzw(encoded.data.data(), code_bytes, min_code_size, target, pixels,
                                    lzw_table_.data());
        if (info.interlaced && info.width > 0) {
            // Rounded up to include a partly decoded row: 25 indices at width 10 give 3 rows, and
            // the last copies 5.
            const std::uint64_t rows = (result.written + info.width - 1) / info.width;
            for (std::uint64_t s = 0; s < rows; ++s) {
                const std::uint32_t y =
                    detail::interlaced_row(static_cast<std::uint32_t>(s), info.height);
                const std::uint64_t count =
                    std::min<std::uint64_t>(info.width, result.written - s * info.width);
                std::memcpy(out.indices.data() + std::uint64_t{y} * info.width,
                            linear_.data() + s * info.width, count);
            }
            // A large frame's stored rows are not kept for the next one: whoever bounds the
            // frames' memory counts them only while the frame decodes.
            if (linear_.capacity() > (std::size_t{1} << 20))
                decltype(linear_)().swap(linear_);
        }
    }
    // Counted in stored order over the stored rectangle, hidden parts included, as
    // Compositor::start() expects. Only whole rows count below: 25 indices at a stored width of 10
    // are 2 rows.
    out.pixels_decoded = result.written;
    out.rows_decoded =
        info.stored_width == 0 ? 0 : static_cast<std::uint32_t>(result.written / info.stored_width);
    // A frame cut short is the decoder's to report: it ended the file.
    if (!encoded.complete) {
        return Status::ok;
    }
    // Comes before the length test, so a bad code that also leaves the frame short is reported as
    // damage.
    if (result.end == detail::LzwEnd::bad_code) {
        message = "The picture data of " + frame_text(info.index) + " is damaged";
        return Status::corrupt_lzw;
    }
    if (result.written < stored_pixels) {
        message = "The picture data of " + frame_text(info.index) + " ends early";
        return Status::corrupt_lzw;
    }
    return Status::ok;
}

} // namespace gif
