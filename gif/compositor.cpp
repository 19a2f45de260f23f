// Draws decoded frames onto the RGBA canvas and disposes of them by the browsers' rules.
#include "gif/gif.h"
#include "gif/interlace.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace gif {
namespace {

constexpr Pixel opaque_black = 0xff000000u;

// Each index's colour for this frame; 0 (transparent) where nothing is drawn. Returns true when
// every index the frame's code size can produce is opaque.
bool build_colours(const FrameInfo& info, std::span<const Pixel> palette,
                   std::array<Pixel, 256>& colours) {
    if (palette.empty()) {
        colours.fill(opaque_black);
    } else {
        const std::size_t n = std::min<std::size_t>(palette.size(), 256);
        for (std::size_t i = 0; i < n; ++i) {
            colours[i] = palette[i] | opaque_black;
        }
        std::fill(colours.begin() + static_cast<std::ptrdiff_t>(n), colours.end(), Pixel{0});
    }
    const std::size_t range = palette.empty() ? 256 : std::min<std::size_t>(palette.size(), 256);
    if (info.transparent_index >= 0 && static_cast<std::size_t>(info.transparent_index) < range) {
        colours[static_cast<std::size_t>(info.transparent_index)] = 0;
    }
    const std::size_t reachable = info.min_code_size >= 1 && info.min_code_size < 8
                                      ? std::size_t{1} << info.min_code_size
                                      : 256;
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

void draw_keyed(Pixel* dst, const std::uint8_t* src, std::uint32_t n,
                const std::array<Pixel, 256>& colours) {
    for (std::uint32_t i = 0; i < n; ++i) {
        const Pixel p = colours[src[i]];
        dst[i] = p != 0 ? p : dst[i];
    }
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
    canvas_.assign(pixels, Pixel{0});
    saved_.clear();
    has_pending_ = false;
    return Status::ok;
}

Compositor::Rect Compositor::clip(const FrameInfo& info) const {
    Rect r;
    r.x0 = std::min<std::uint32_t>(info.left, width_);
    r.y0 = std::min<std::uint32_t>(info.top, height_);
    r.x1 = std::min<std::uint32_t>(std::uint32_t{info.left} + info.width, width_);
    r.y1 = std::min<std::uint32_t>(std::uint32_t{info.top} + info.height, height_);
    return r;
}

void Compositor::dispose_pending() {
    if (!has_pending_) {
        return;
    }
    has_pending_ = false;
    const Rect& r = pending_rect_;
    const std::uint32_t w = r.x1 - r.x0;
    if (w == 0 || r.y1 == r.y0) {
        return;
    }
    if (pending_.disposal == Disposal::background) {
        for (std::uint32_t y = r.y0; y < r.y1; ++y) {
            std::fill_n(canvas_.data() + std::size_t{y} * width_ + r.x0, w, Pixel{0});
        }
    } else if (pending_.disposal == Disposal::previous) {
        const Pixel* from = saved_.data();
        for (std::uint32_t y = r.y0; y < r.y1; ++y, from += w) {
            std::memcpy(canvas_.data() + std::size_t{y} * width_ + r.x0, from, w * sizeof(Pixel));
        }
    }
}

void Compositor::apply(const Frame& frame) {
    apply(frame.info, frame.palette, frame.indices, frame.pixels_decoded);
}

void Compositor::apply(const FrameInfo& info, std::span<const Pixel> palette,
                       std::span<const std::uint8_t> indices, std::uint64_t pixels_decoded) {
    dispose_pending();
    const Rect r = clip(info);
    const std::uint32_t w = r.x1 - r.x0;
    const std::uint32_t h = r.y1 - r.y0;
    pending_ = info;
    pending_rect_ = r;
    has_pending_ = true;
    if (w == 0 || h == 0) {
        return;
    }
    if (info.disposal == Disposal::previous) {
        saved_.resize(std::size_t{w} * h);
        Pixel* to = saved_.data();
        for (std::uint32_t y = r.y0; y < r.y1; ++y, to += w) {
            std::memcpy(to, canvas_.data() + std::size_t{y} * width_ + r.x0, w * sizeof(Pixel));
        }
    }

    std::array<Pixel, 256> colours;
    const bool opaque = build_colours(info, palette, colours);
    // Draws columns [from, to) of the frame's row `source` on the frame's row `y`.
    auto draw = [&](std::uint32_t y, std::uint32_t source, std::uint32_t from, std::uint32_t to) {
        to = std::min(to, w);
        const std::uint64_t row_start = std::uint64_t{source} * info.width;
        if (from >= to || row_start + to > indices.size()) {
            return;
        }
        const std::uint8_t* src = indices.data() + row_start + from;
        Pixel* dst = canvas_.data() + std::size_t{info.top + y} * width_ + r.x0 + from;
        if (opaque) {
            draw_opaque(dst, src, to - from, colours);
        } else {
            draw_keyed(dst, src, to - from, colours);
        }
    };

    // What decoded is counted over the stored rectangle, in stored order.
    const std::uint32_t stored_width = std::max(info.stored_width, info.width);
    const std::uint32_t stored_height = std::max(info.stored_height, info.height);
    const std::uint64_t stored_pixels = std::uint64_t{stored_width} * stored_height;
    const std::uint64_t filled = std::min(pixels_decoded, stored_pixels);
    const std::uint32_t full_rows = static_cast<std::uint32_t>(filled / stored_width);
    const std::uint32_t partial = static_cast<std::uint32_t>(filled % stored_width);

    if (!info.interlaced || filled == stored_pixels) {
        // Display order is stored order, or every row is there.
        const std::uint32_t rows = filled == stored_pixels ? h : std::min(h, full_rows + 1);
        for (std::uint32_t y = 0; y < rows; ++y) {
            draw(y, y, 0, y < full_rows || filled == stored_pixels ? w : partial);
        }
        return;
    }
    // A cut interlaced frame, as browsers show one still arriving: each row shows the latest
    // row received among those whose pass fills it (its own, or a row above it from an earlier
    // pass), so the part received looks like a coarse version of the whole.
    for (std::uint32_t y = 0; y < h; ++y) {
        // The rows whose pass fills row y, latest pass first (a row may appear twice).
        const std::uint32_t covering[4] = {y, y & ~1u, y & ~3u, y & ~7u};
        bool has_full = false, has_partial = false;
        std::uint32_t full_source = 0, partial_source = 0;
        for (const std::uint32_t row : covering) {
            const std::uint32_t stored = detail::interlaced_stored(row, stored_height);
            if (stored < full_rows) {
                has_full = true;
                full_source = row;
                break;
            }
            if (stored == full_rows && partial > 0) {
                has_partial = true;
                partial_source = row;
            }
        }
        const std::uint32_t split = has_partial ? partial : 0;
        if (has_partial) {
            draw(y, partial_source, 0, split);
        }
        if (has_full) {
            draw(y, full_source, split, w);
        }
    }
}

} // namespace gif
