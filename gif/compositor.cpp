// Draws decoded frames onto the RGBA canvas and disposes of them by the browsers' rules.
#include "gif/gif.h"
#include "gif/interlace.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace gif {
namespace {

constexpr Pixel opaque_black = 0xff000000u;

// Each index's colour for this frame; 0 (transparent) for the transparent index. Indices beyond
// the palette are opaque black, as browsers pad a short palette, and the transparent index counts
// wherever it lies. Returns true when every index the frame's code size can produce is opaque.
bool build_colours(const FrameInfo& info, std::span<const Pixel> palette,
                   std::array<Pixel, 256>& colours) {
    colours.fill(opaque_black);
    const std::size_t n = std::min<std::size_t>(palette.size(), 256);
    for (std::size_t i = 0; i < n; ++i) {
        colours[i] = palette[i] | opaque_black;
    }
    if (info.transparent_index >= 0 && info.transparent_index < 256) {
        colours[static_cast<std::size_t>(info.transparent_index)] = 0;
    }
    const std::size_t reachable =
        info.min_code_size < 8 ? std::size_t{1} << info.min_code_size : 256;
    return std::all_of(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(reachable),
                       [](Pixel p) { return p != 0; });
}

void draw_opaque(Pixel* dst, const std::uint8_t* src, std::uint32_t n,
                 const std::array<Pixel, 256>& colours) {
    for (std::uint32_t blocks = n / 8; blocks > 0; --blocks, src += 8, dst += 8) {
        const Pixel p0 = colours[src[0]], p1 = colours[src[1]], p2 = colours[src[2]];
        const Pixel p3 = colours[src[3]], p4 = colours[src[4]], p5 = colours[src[5]];
        const Pixel p6 = colours[src[6]], p7 = colours[src[7]];
        dst[0] = p0;
        dst[1] = p1;
        dst[2] = p2;
        dst[3] = p3;
        dst[4] = p4;
        dst[5] = p5;
        dst[6] = p6;
        dst[7] = p7;
    }
    for (std::uint32_t i = 0; i < n % 8; ++i) {
        dst[i] = colours[src[i]];
    }
}

void draw_keyed_pixels(Pixel* dst, const std::uint8_t* src, std::uint32_t n,
                       const std::array<Pixel, 256>& colours) {
    for (std::uint32_t i = 0; i < n; ++i) {
        const Pixel p = colours[src[i]];
        dst[i] = p != 0 ? p : dst[i];
    }
}

// Optimised GIFs mark what did not change with the transparent index, in long runs: eight
// indices at a time, a run of it is skipped and a run without it drawn as opaque.
void draw_keyed(Pixel* dst, const std::uint8_t* src, std::uint32_t n,
                const std::array<Pixel, 256>& colours, int transparent) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    const std::uint64_t key = std::uint64_t(std::uint8_t(transparent)) * ones;
    std::uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t block;
        std::memcpy(&block, src + i, sizeof block);
        const std::uint64_t diff = block ^ key; // a zero byte where the index is the key
        if (diff == 0) {
            continue;
        }
        if (((diff - ones) & ~diff & (ones << 7)) == 0) {
            draw_opaque(dst + i, src + i, 8, colours);
        } else {
            draw_keyed_pixels(dst + i, src + i, 8, colours);
        }
    }
    draw_keyed_pixels(dst + i, src + i, n - i, colours);
}

} // namespace

Status Compositor::reset(std::uint32_t width, std::uint32_t height, const Limits& limits) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // Room for the canvas and a saved copy for restore-to-previous frames.
    if (pixels > limits.max_canvas_pixels || pixels > limits.max_total_bytes / 8) {
        return Status::limit_exceeded;
    }
    width_ = width;
    height_ = height;
    // A new block of zero pages: a giant canvas costs nothing until it is drawn on.
    decltype(canvas_)().swap(canvas_);
    canvas_.resize(pixels);
    restart();
    cleared_to_ = height; // zero pages already
    return Status::ok;
}

void Compositor::restart() {
    cleared_to_ = 0;
    saved_.clear();
    decltype(saving_)().swap(saving_);
    has_pending_ = false;
    applying_ = false;
}

Compositor::Rect Compositor::clip(const FrameInfo& info) const {
    Rect r;
    r.x0 = std::min<std::uint32_t>(info.left, width_);
    r.y0 = std::min<std::uint32_t>(info.top, height_);
    r.x1 = std::min<std::uint32_t>(std::uint32_t{info.left} + info.width, width_);
    r.y1 = std::min<std::uint32_t>(std::uint32_t{info.top} + info.height, height_);
    return r;
}

void Compositor::apply(const Frame& frame) {
    apply(frame.info, frame.palette, frame.indices, frame.pixels_decoded);
}

void Compositor::apply(const FrameInfo& info, std::span<const Pixel> palette,
                       std::span<const std::uint8_t> indices, std::uint64_t pixels_decoded) {
    start(info, palette, indices, pixels_decoded);
    apply_rows(height_);
}

void Compositor::start(const FrameInfo& info, std::span<const Pixel> palette,
                       std::span<const std::uint8_t> indices, std::uint64_t pixels_decoded) {
    while (applying_) {
        apply_rows(height_);
    }
    Drawing& d = drawing_;
    d.info = info;
    d.indices = indices;
    d.opaque = build_colours(info, palette, d.colours);
    d.rect = clip(info);
    // What decoded is counted over the stored rectangle, in stored order.
    const std::uint32_t stored_width = std::max(info.stored_width, info.width);
    d.stored_height = std::max(info.stored_height, info.height);
    const std::uint64_t stored_pixels = std::uint64_t{stored_width} * d.stored_height;
    d.filled = std::min(pixels_decoded, stored_pixels);
    // An empty frame draws nothing.
    d.full_rows = stored_width == 0 ? 0 : static_cast<std::uint32_t>(d.filled / stored_width);
    d.partial = stored_width == 0 ? 0 : static_cast<std::uint32_t>(d.filled % stored_width);
    d.complete = d.filled == stored_pixels;
    // Browsers fill in only the file's first frame, and only when nothing shows through it.
    d.replicate = info.interlaced && !d.complete && info.index == 0 && info.transparent_index < 0;

    const Rect& old = pending_rect_;
    d.dispose =
        has_pending_ && old.x1 > old.x0 && old.y1 > old.y0 &&
        (pending_.disposal == Disposal::background || pending_.disposal == Disposal::previous);
    d.disposed = pending_.disposal;
    d.disposed_rect = old;
    const Rect& r = d.rect;
    const bool drawn = r.x1 > r.x0 && r.y1 > r.y0;
    d.save_to = Drawing::SaveTo::none;
    if (drawn && info.disposal == Disposal::previous) {
        const bool restoring = d.dispose && d.disposed == Disposal::previous;
        const bool same =
            restoring && old.x0 == r.x0 && old.x1 == r.x1 && old.y0 == r.y0 && old.y1 == r.y1;
        // Restored rows under the same rectangle are what saved_ holds already.
        if (!same) {
            d.save_to = restoring ? Drawing::SaveTo::saving : Drawing::SaveTo::saved;
            (restoring ? saving_ : saved_).resize(std::size_t{r.x1 - r.x0} * (r.y1 - r.y0));
        }
    }
    d.row = height_;
    d.end_row = 0;
    if (d.dispose) {
        d.row = old.y0;
        d.end_row = old.y1;
    }
    if (drawn) {
        d.row = std::min(d.row, r.y0);
        d.end_row = std::max(d.end_row, r.y1);
    }
    if (cleared_to_ < height_) {
        d.row = std::min(d.row, cleared_to_);
        d.end_row = height_;
    }
    d.end_row = std::max(d.end_row, d.row); // nothing to do: no rows at all
    pending_ = info;
    pending_rect_ = r;
    has_pending_ = true;
    applying_ = true;
}

bool Compositor::apply_rows(std::uint32_t rows) {
    if (!applying_) {
        return true;
    }
    Drawing& d = drawing_;
    const std::uint32_t end = d.end_row - d.row <= rows ? d.end_row : d.row + rows;
    for (; d.row < end; ++d.row) {
        apply_row(d.row);
    }
    if (d.row < d.end_row) {
        return false;
    }
    if (d.save_to == Drawing::SaveTo::saving) {
        saved_.swap(saving_);
        decltype(saving_)().swap(saving_);
    }
    applying_ = false;
    return true;
}

void Compositor::apply_row(std::uint32_t y) {
    const Drawing& d = drawing_;
    Pixel* line = canvas_.data() + std::size_t{y} * width_;
    if (y >= cleared_to_) { // rows are done in order, so this is the next row to clear
        std::fill_n(line, width_, Pixel{0});
        cleared_to_ = y + 1;
    }
    const Rect& old = d.disposed_rect;
    if (d.dispose && y >= old.y0 && y < old.y1) {
        const std::uint32_t w = old.x1 - old.x0;
        if (d.disposed == Disposal::background) {
            std::fill_n(line + old.x0, w, Pixel{0});
        } else {
            std::memcpy(line + old.x0, saved_.data() + std::size_t{y - old.y0} * w,
                        w * sizeof(Pixel));
        }
    }
    const Rect& r = d.rect;
    if (y < r.y0 || y >= r.y1 || r.x1 == r.x0) {
        return;
    }
    if (d.save_to != Drawing::SaveTo::none) {
        const std::uint32_t w = r.x1 - r.x0;
        Pixel* to = (d.save_to == Drawing::SaveTo::saving ? saving_ : saved_).data();
        std::memcpy(to + std::size_t{y - r.y0} * w, line + r.x0, w * sizeof(Pixel));
    }
    draw_frame_row(y - r.y0);
}

// Draws the frame's row `y` (from its top) as far as its data goes.
void Compositor::draw_frame_row(std::uint32_t y) {
    const Drawing& d = drawing_;
    const FrameInfo& info = d.info;
    const Rect& r = d.rect;
    const std::uint32_t w = r.x1 - r.x0;
    // Draws columns [from, to) of the frame's row `source`.
    auto draw = [&](std::uint32_t source, std::uint32_t from, std::uint32_t to) {
        to = std::min(to, w);
        const std::uint64_t row_start = std::uint64_t{source} * info.width;
        if (from >= to || row_start + to > d.indices.size()) {
            return;
        }
        const std::uint8_t* src = d.indices.data() + row_start + from;
        Pixel* dst = canvas_.data() + std::size_t{info.top + y} * width_ + r.x0 + from;
        if (d.opaque) {
            draw_opaque(dst, src, to - from, d.colours);
        } else {
            draw_keyed(dst, src, to - from, d.colours, info.transparent_index);
        }
    };
    if (!info.interlaced || d.complete) {
        // Display order is stored order, or every row is there.
        if (d.complete || y < d.full_rows) {
            draw(y, 0, w);
        } else if (y == d.full_rows) {
            draw(y, 0, d.partial);
        }
        return;
    }
    // A cut interlaced frame, as browsers show one still arriving: the row's own data as far as
    // it goes and, on the file's first frame without transparency, past it the copy of the latest
    // whole row of the first three passes that reaches down to it (received before the row).
    const std::uint32_t own = detail::interlaced_stored(y, d.stored_height);
    if (own < d.full_rows) {
        draw(y, 0, w);
        return;
    }
    const std::uint32_t split = own == d.full_rows ? d.partial : 0;
    draw(y, 0, split);
    if (!d.replicate) {
        return;
    }
    // Rows copied downwards: a third-pass row to the next, a second-pass row to the next three,
    // a first-pass row to the next seven; later passes are listed first.
    for (const std::uint32_t row : {y & ~1u, y & ~3u, y & ~7u}) {
        if (row != y && detail::interlaced_stored(row, d.stored_height) < d.full_rows) {
            draw(row, split, w);
            return;
        }
    }
}

} // namespace gif
