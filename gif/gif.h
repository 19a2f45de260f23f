// The GIF engine's public interface: parse, decode, composite and time GIF frames, with no Qt.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gif/index_allocator.h"
#include "gif/zeroed_allocator.h"

namespace gif {

/// Outcome of an engine call. `ok` and the damage values still leave every frame that decoded
/// usable; the error values mean there is nothing to show.
enum class Status : std::uint8_t {
    ok = 0,
    // Damage: the file shows what decoded.
    truncated,   ///< the data ends before the trailer
    corrupt_lzw, ///< a frame's image data holds codes that cannot be decoded
    // Errors: nothing to show.
    empty_file,      ///< zero bytes
    not_a_gif,       ///< wrong signature or version
    no_frames,       ///< no frame could be decoded
    limit_exceeded,  ///< a size is beyond the caller's limits
    invalid_argument ///< the caller passed something the engine cannot use
};

/// A short sentence for a user, without a trailing full stop.
const char* status_message(Status status);

/// True for the values after `corrupt_lzw`: nothing can be shown.
constexpr bool is_error(Status status) {
    return status >= Status::empty_file;
}

/// Bounds on what one decode may allocate. Every size is checked against them before it is
/// allocated, with overflow-safe arithmetic. The defaults let a desktop viewer show any canvas of
/// up to 2^27 pixels (11,585 × 11,585, or any other shape of that many pixels), interlaced or
/// not, while a small hostile file cannot make it allocate more than 1.25 GiB.
struct Limits {
    /// Width × height of the canvas. Frames are clipped to the canvas, so none is larger.
    std::uint64_t max_canvas_pixels = std::uint64_t{1} << 27;
    /// What the engine holds besides the file and one frame's image data (which are bounded by
    /// the file): the canvas and a saved canvas for restore-to-previous (4 bytes a pixel each)
    /// and one frame's indices (1 byte a pixel, 2 when interlaced): 10 bytes a pixel at most,
    /// so the default lets every canvas of max_canvas_pixels through.
    std::uint64_t max_total_bytes = std::uint64_t{10} << 27;
    /// Frames parsed before giving up; the frames before stay shown.
    std::uint32_t max_frames = 1u << 20;
};

/// The largest canvas, in pixels, that `limits` accept when the first frame covers it (the
/// usual case), for a non-interlaced or an interlaced first frame: what the "too large" message
/// quotes.
std::uint64_t largest_canvas_pixels(const Limits& limits, bool interlaced);

/// A picture's size and the largest this viewer shows, as the "too large" messages say them:
/// "The picture is 9000 × 9000 pixels, too large for this viewer (at most 78,956,160 pixels)".
std::string too_large_sentence(std::uint64_t width, std::uint64_t height,
                               std::uint64_t most_pixels);

/// What to do with a frame's rectangle before the next frame is drawn.
enum class Disposal : std::uint8_t {
    unspecified = 0, ///< also 5 to 7
    keep = 1,
    background = 2, ///< clear the rectangle to transparent
    previous = 3    ///< restore the canvas as it was before the frame; also 4
};

/// How many times the animation plays.
struct LoopRule {
    /// 0 plays forever; otherwise the number of plays (no looping extension: 1; count N: N + 1).
    std::uint32_t plays = 1;
    bool plays_forever() const { return plays == 0; }
};

/// Logical screen and the canvas the engine composites onto.
struct ScreenInfo {
    std::uint16_t screen_width = 0;
    std::uint16_t screen_height = 0;
    std::uint32_t canvas_width = 0; ///< the screen, grown to hold the first frame
    std::uint32_t canvas_height = 0;
    bool has_global_palette = false;
    std::uint8_t background_index = 0;
};

/// One frame of the file. Its rectangle is clipped to the canvas: `left`, `top`, `width` and
/// `height` are the part that can be seen, and the frame's indices cover exactly that part.
/// `stored_width` and `stored_height` are the size as stored; the frame's data runs over the
/// stored rectangle. A frame starts at its stored `left` and `top` (a frame wholly outside the
/// canvas has a width or height of 0), so only its right and bottom are ever cut.
struct FrameInfo {
    std::uint32_t index = 0;
    std::uint16_t left = 0, top = 0, width = 0, height = 0; ///< in screen coordinates, clipped
    /// As stored; a value below `width` or `height` (a hand-made info) counts as equal to it.
    std::uint16_t stored_width = 0, stored_height = 0;
    bool interlaced = false;
    std::uint8_t disposal_raw = 0; ///< 0 to 7 as stored
    Disposal disposal = Disposal::unspecified;
    std::int16_t transparent_index = -1; ///< -1: none
    std::uint16_t delay_cs = 0;          ///< as stored, hundredths of a second
    std::uint32_t delay_ms = 100;        ///< as played: 0 and 1 hundredths become 100 ms
    bool has_local_palette = false;
    /// LZW minimum code size as stored: indices stay below 2^min_code_size (at most 256), which
    /// lets compositing skip the transparency test for frames whose transparent index lies
    /// beyond them.
    std::uint8_t min_code_size = 8;
    /// Offset in the file just past the frame's data: how much of the file the frames up to
    /// this one took.
    std::size_t file_end = 0;

    /// True when part of the stored rectangle lies outside the canvas.
    bool clipped() const { return stored_width > width || stored_height > height; }
};

/// Delay as played: 10 ms or less plays as 100 ms, as browsers do.
constexpr std::uint32_t played_delay_ms(std::uint16_t delay_cs) {
    return delay_cs <= 1 ? 100u : std::uint32_t{delay_cs} * 10u;
}

/// Pixels are 0xAARRGGBB in native-endian 32-bit words; transparent is 0 (so they are valid
/// premultiplied ARGB too). A palette holds up to 256 such opaque colours.
using Pixel = std::uint32_t;

/// Pixels a frame's data filled when nothing is missing.
constexpr std::uint64_t all_pixels = ~std::uint64_t{0};

/// A decoded frame: its description, its palette (local or global, as opaque pixels) and its
/// palette indices for the visible rectangle, row-major and de-interlaced, width × height bytes.
/// What decoded is counted over the stored rectangle, in stored order (interlace passes for an
/// interlaced frame): only the first `pixels_decoded` stored pixels hold data, and compositing
/// treats the rest as transparent, whatever bytes they hold. A damaged interlaced frame is drawn
/// as browsers draw one still arriving: the file's first frame, when it has no transparent index,
/// shows each whole row of the first three passes over the rows below it that later passes would
/// have filled; any other frame shows only the rows received.
struct Frame {
    FrameInfo info;
    /// Indices beyond it (all of them when it is empty) draw opaque black, except the transparent
    /// index, which is transparent wherever it lies.
    std::vector<Pixel> palette;
    std::vector<std::uint8_t, detail::IndexAllocator<std::uint8_t>> indices;
    std::uint32_t rows_decoded = 0;   ///< whole stored rows, in stored order, the data filled
    std::uint64_t pixels_decoded = 0; ///< stored pixels, in stored order, the data filled
};

/// A frame found in the file but not yet decoded: its description, its palette and its LZW code
/// stream. Frames decode independently of each other from these (only compositing is
/// sequential), so several threads may decode at once.
struct EncodedFrame {
    FrameInfo info;
    std::vector<Pixel> palette;
    std::vector<std::uint8_t> data; ///< the code stream without sub-block sizes, padded
    /// false: the file ends before the frame's terminator, maybe before its palette or its code
    /// stream begin (the frame then has no data).
    bool complete = true;
};

/// Decodes encoded frames; one per thread (it keeps an LZW table and a row buffer for reuse).
class FrameDecoder {
public:
    FrameDecoder();
    /// Decodes `encoded` into `out`, reusing its buffers. Returns `ok`, or `corrupt_lzw` with a
    /// sentence for a user in `message`; a frame cut short is the Decoder's to report.
    Status decode(const EncodedFrame& encoded, Frame& out, std::string& message);

private:
    std::vector<std::uint64_t> lzw_table_;
    std::vector<std::uint8_t, detail::IndexAllocator<std::uint8_t>>
        linear_; ///< an interlaced frame's rows in stored order
};

/// Streaming parser and LZW decoder over a GIF held in memory. The bytes are not copied:
/// the caller keeps them alive and unchanged while the decoder exists.
class Decoder {
public:
    explicit Decoder(std::span<const std::uint8_t> data, Limits limits = {});

    /// Reads the header, the logical screen, the global palette and the first frame's
    /// rectangle (to size the canvas). An error status means nothing can be shown.
    Status open();

    const ScreenInfo& screen() const { return screen_; }

    /// Loop rule seen so far (the last looping extension wins; one after the first frame is
    /// seen once decoding has passed it).
    LoopRule loop_rule() const { return loop_rule_; }

    /// Decodes the next frame into `out`, reusing its buffers. Returns false when there is no
    /// further frame (trailer, end of data, or damage that stops parsing); status() tells which.
    bool next_frame(Frame& out);

    /// Reads the next frame's description, palette and code stream without decoding it, for a
    /// FrameDecoder (maybe on another thread). As next_frame() otherwise: false at the end, and
    /// a frame cut short is returned but ends the file. Decoding damage is then the caller's to
    /// fold into what status() says.
    bool next_encoded_frame(EncodedFrame& out);

    /// Starts again at the first frame without parsing the header again.
    void rewind();

    /// Worst damage or error seen so far; `ok` for a clean file read to its trailer.
    Status status() const { return status_; }
    /// A sentence for a user about status(), with details where known (frame number).
    const std::string& message() const { return message_; }

    /// Number of frames returned by next_frame since open() or rewind().
    std::uint32_t frames_read() const { return frames_read_; }

    const Limits& limits() const { return limits_; }

private:
    /// Graphic control values waiting for the next image.
    struct Control {
        std::uint8_t disposal_raw = 0;
        std::int16_t transparent_index = -1;
        std::uint16_t delay_cs = 0;
    };

    void record(Status status, std::string message);
    bool skip_sub_blocks(std::size_t& at) const;
    bool read_extension(std::size_t& at, Control& control);
    bool read_palette(std::size_t& at, unsigned bits, std::vector<Pixel>& out) const;
    bool gather_image_data(std::size_t& at, std::vector<std::uint8_t>& compressed);
    Status check_frame_budget(std::uint64_t frame_pixels, bool interlaced) const;
    void clip_to_canvas(FrameInfo& info) const;
    void stop(Status status, std::string message);

    std::span<const std::uint8_t> data_;
    Limits limits_;
    ScreenInfo screen_;
    LoopRule loop_rule_;
    Status status_ = Status::ok;
    std::string message_;
    std::size_t first_block_ = 0; ///< offset of the first block after the global palette
    std::size_t position_ = 0;
    std::uint32_t frames_read_ = 0;
    bool opened_ = false;
    bool stopped_ = false; ///< the trailer, the end of data or damage ended parsing
    std::vector<Pixel> global_palette_;
    EncodedFrame encoded_;       ///< next_frame()'s frame before it is decoded
    FrameDecoder frame_decoder_; ///< next_frame()'s decoding
};

/// Composites decoded frames onto an RGBA canvas by the browsers' disposal rules.
class Compositor {
public:
    Compositor() = default;

    /// Sizes the canvas (fully transparent) and forgets any pending disposal. Fails with
    /// limit_exceeded when the canvas is beyond the limits.
    Status reset(std::uint32_t width, std::uint32_t height, const Limits& limits = {});

    /// As reset() to the same size, keeping the canvas's memory: until the next frame is drawn,
    /// its rows below the band still show the old picture, and each is cleared as the band
    /// reaches it. A giant canvas costs tens of milliseconds to give back and to fault in again.
    void restart();

    /// Disposes of the previous frame as it asked, then draws `frame` (clipped to the canvas).
    void apply(const Frame& frame);

    /// Same as apply(), from parts: lets a caller keep indices and palettes in its own cache.
    /// Indices past `pixels_decoded` (stored pixels, in stored order) or past the end of
    /// `indices` count as transparent.
    void apply(const FrameInfo& info, std::span<const Pixel> palette,
               std::span<const std::uint8_t> indices, std::uint64_t pixels_decoded = all_pixels);

    /// As apply(), a band of canvas rows at a time, so that a caller can do other work between
    /// bands: start() takes the frame, and each apply_rows() disposes of the previous frame,
    /// saves and draws within the next `rows` rows the two frames touch, top to bottom, until it
    /// returns true. Meanwhile the canvas shows the new frame above the band and the old one
    /// below; the frame's palette and indices must stay as they are. The result is apply()'s.
    void start(const FrameInfo& info, std::span<const Pixel> palette,
               std::span<const std::uint8_t> indices, std::uint64_t pixels_decoded = all_pixels);
    bool apply_rows(std::uint32_t rows);
    /// True between start() and the apply_rows() that finishes the frame.
    bool applying() const { return applying_; }

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const Pixel* pixels() const { return canvas_.data(); }
    Pixel* pixels() { return canvas_.data(); }
    /// Bytes held: the canvas and the area saved for a restore-to-previous.
    std::size_t memory_bytes() const {
        return (canvas_.size() + saved_.size() + saving_.size()) * sizeof(Pixel);
    }

private:
    /// A frame's rectangle clipped to the canvas.
    struct Rect {
        std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };

    /// The frame start() took: what drawing its rows needs.
    struct Drawing {
        FrameInfo info;
        std::span<const std::uint8_t> indices;
        std::array<Pixel, 256> colours{};
        bool opaque = false;
        Rect rect;
        std::uint32_t stored_height = 0;
        std::uint64_t filled = 0; ///< stored pixels the data filled
        std::uint32_t full_rows = 0, partial = 0;
        bool complete = false;
        /// Cut and interlaced: whole rows of the first passes fill the rows below them.
        bool replicate = false;
        /// The previous frame, whose disposal is due row by row.
        bool dispose = false;
        Disposal disposed = Disposal::unspecified;
        Rect disposed_rect;
        /// Where the rows under a restore-to-previous frame go: saved_, or saving_ while saved_
        /// still holds rows to restore; none when they are what saved_ holds already.
        enum class SaveTo : std::uint8_t { none, saved, saving } save_to = SaveTo::none;
        std::uint32_t row = 0, end_row = 0; ///< canvas rows left to do
    };

    Rect clip(const FrameInfo& info) const;
    void apply_row(std::uint32_t y);
    void draw_frame_row(std::uint32_t y);

    std::uint32_t width_ = 0, height_ = 0;
    std::vector<Pixel, detail::ZeroedAllocator<Pixel>> canvas_;
    /// Rows from this one down still hold the picture from before restart().
    std::uint32_t cleared_to_ = 0;
    // Each row of these is written before it is read: growing them writes nothing, so a giant
    // frame's start costs no pass over hundreds of megabytes.
    /// The rectangle of a restore-to-previous frame, as it was before.
    std::vector<Pixel, detail::ZeroedAllocator<Pixel>> saved_;
    /// The next such rectangle, while saved_ is still restoring.
    std::vector<Pixel, detail::ZeroedAllocator<Pixel>> saving_;
    FrameInfo pending_; ///< the last frame drawn, whose disposal is still due
    Rect pending_rect_;
    bool has_pending_ = false;
    bool applying_ = false;
    Drawing drawing_;
};

} // namespace gif
