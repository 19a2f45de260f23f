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
    const std::uint64_t frame_pixels = std::uint64_t{info.width} * info.height;
    const std::uint64_t filled = std::min(pixels_decoded, frame_pixels);
    const std::uint32_t full_rows = static_cast<std::uint32_t>(filled / info.width);
    const std::uint32_t partial = static_cast<std::uint32_t>(filled % info.width);
    const std::uint32_t stored_rows = full_rows + (partial > 0 ? 1 : 0);

    for (std::uint32_t s = 0; s < stored_rows; ++s) {
        const std::uint32_t y = info.interlaced ? detail::interlaced_row(s, info.height) : s;
        const std::uint32_t canvas_y = info.top + y;
        if (canvas_y >= r.y1) {
            if (!info.interlaced) {
                break;
            }
            continue;
        }
        // A frame's left edge is never clipped: frames start inside the canvas or not at all.
        const std::uint32_t row_pixels = s < full_rows ? info.width : partial;
        const std::uint64_t row_start = std::uint64_t{y} * info.width;
        if (row_start + row_pixels > indices.size()) {
            continue;
        }
        const std::uint32_t n = std::min(w, row_pixels);
        const std::uint8_t* src = indices.data() + row_start;
        Pixel* dst = canvas_.data() + std::size_t{canvas_y} * width_ + r.x0;
        if (opaque) {
            draw_opaque(dst, src, n, colours);
        } else {
            draw_keyed(dst, src, n, colours);
        }
    }
}

} // namespace gif
