// GIF through giflib: each frame the whole canvas, with a palette of its own and a transparent
// index when it has transparent pixels, cleared before the next frame is drawn.
#include "platform/export/frame_encoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace zoetrel {

namespace {

// A frame's colours and its pixels as indices into them; fails on the 257th entry.
class Palette {
public:
    static constexpr std::size_t most = 256;

    void Clear() {
        slots_.fill(0);
        colours_.clear();
        transparent_ = false;
    }

    /// The index of an opaque colour (0xffRRGGBB), added when new; -1 when the palette is full.
    int IndexOf(std::uint32_t colour) {
        // An empty slot is 0, which no opaque colour is.
        std::size_t slot = Hash(colour);
        while (slots_[slot] != 0) {
            if (std::uint32_t(slots_[slot]) == colour)
                return int(slots_[slot] >> 32);
            slot = (slot + 1) % slots_.size();
        }
        if (Size() + 1 > most)
            return -1;
        const auto index = std::uint64_t(colours_.size());
        slots_[slot] = index << 32 | colour;
        colours_.push_back(colour);
        return int(index);
    }

    /// Counts the transparent entry; false when the palette is full.
    bool AddTransparent() {
        if (!transparent_ && Size() + 1 > most)
            return false;
        transparent_ = true;
        return true;
    }

    std::size_t Size() const { return colours_.size() + (transparent_ ? 1 : 0); }
    bool Transparent() const { return transparent_; }
    /// The transparent entry comes after the colours.
    int TransparentIndex() const { return int(colours_.size()); }
    const std::vector<std::uint32_t>& Colours() const { return colours_; }

private:
    static std::size_t Hash(std::uint32_t colour) {
        return (colour * 2654435761u) >> 22; // the top 10 bits: 1024 slots
    }

    std::array<std::uint64_t, 1024> slots_{}; ///< index << 32 | colour; 0 empty
    std::vector<std::uint32_t> colours_;
    bool transparent_ = false;
};

// The smallest number of bits that holds `count` entries, at least 1.
int BitsFor(std::size_t count) {
    int bits = 1;
    while ((std::size_t{1} << bits) < count)
        ++bits;
    return bits;
}

class GifEncoder final : public FrameEncoder {
public:
    explicit GifEncoder(const ExportSettings& settings) : settings_(settings) {}

    ~GifEncoder() override {
        if (gif_ != nullptr) {
            int ignored = 0;
            EGifCloseFile(gif_, &ignored);
        }
    }

    bool Start() {
        int error = 0;
        gif_ = EGifOpen(this, &GifEncoder::Write, &error);
        if (gif_ == nullptr)
            return false;
        EGifSetGifVersion(gif_, true);
        if (EGifPutScreenDesc(gif_, settings_.width, settings_.height, 8, 0, nullptr) != GIF_OK)
            return false;
        // No looping extension plays once; a count of N plays N + 1 times, 0 forever.
        if (settings_.plays != 1) {
            const std::uint32_t loops =
                settings_.plays == 0 || settings_.plays > 65536 ? 0 : settings_.plays - 1;
            const std::uint8_t count[3] = {1, std::uint8_t(loops & 0xff), std::uint8_t(loops >> 8)};
            if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
                EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
                EGifPutExtensionBlock(gif_, 3, count) != GIF_OK ||
                EGifPutExtensionTrailer(gif_) != GIF_OK)
                return false;
        }
        return true;
    }

    ExportError Add(std::span<const std::uint32_t> pixels, std::uint32_t delayMs,
                    std::size_t number) override {
        if (ExportError error = MakeIndices(pixels, number))
            return error;
        // Every frame covers the canvas; clearing it after each lets the next frame's
        // transparent pixels show transparency rather than the frame before.
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_BACKGROUND;
        control.UserInputFlag = false;
        control.DelayTime = GifDelayCs(delayMs);
        control.TransparentColor =
            palette_.Transparent() ? palette_.TransparentIndex() : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);

        // GIF palettes come in powers of two; the entries past the colours are black.
        const int bits = BitsFor(palette_.Size());
        std::vector<GifColorType> colours(std::size_t{1} << bits, GifColorType{0, 0, 0});
        for (std::size_t i = 0; i < palette_.Colours().size(); ++i) {
            const std::uint32_t colour = palette_.Colours()[i];
            colours[i] = {GifByteType(colour >> 16), GifByteType(colour >> 8), GifByteType(colour)};
        }
        ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
        if (map == nullptr)
            return {ExportErrorKind::encoder, number, "out of memory"};
        bool written =
            EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
            EGifPutImageDesc(gif_, 0, 0, settings_.width, settings_.height, false, map) == GIF_OK;
        // Row by row: a whole canvas may hold more pixels than an int counts.
        const auto width = std::size_t(settings_.width);
        for (int y = 0; written && y < settings_.height; ++y) {
            written = EGifPutLine(gif_, indices_.data() + std::size_t(y) * width,
                                  settings_.width) == GIF_OK;
        }
        GifFreeMapObject(map);
        if (!written)
            return {ExportErrorKind::encoder, number, Reason()};
        return {};
    }

    ExportError Finish(std::span<const std::uint8_t>& bytes) override {
        int error = 0;
        const int closed = EGifCloseFile(gif_, &error);
        gif_ = nullptr;
        if (closed != GIF_OK) {
            const char* text = GifErrorString(error);
            return {ExportErrorKind::encoder, 0, text != nullptr ? text : "giflib failed"};
        }
        bytes = bytes_;
        return {};
    }

private:
    static int Write(GifFileType* gif, const GifByteType* data, int size) {
        auto* self = static_cast<GifEncoder*>(gif->UserData);
        self->bytes_.insert(self->bytes_.end(), data, data + size);
        return size;
    }

    std::string Reason() const {
        const char* text = GifErrorString(gif_->Error);
        return text != nullptr ? text : "giflib failed";
    }

    // The frame's palette and indices; an error names the frame that cannot be a GIF frame.
    ExportError MakeIndices(std::span<const std::uint32_t> pixels, std::size_t number) {
        palette_.Clear();
        indices_.resize(pixels.size());
        std::uint32_t last = 0;
        int lastIndex = -1;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::uint32_t pixel = pixels[i];
            if (pixel == last && lastIndex >= 0) {
                indices_[i] = GifByteType(lastIndex);
                continue;
            }
            const std::uint32_t alpha = pixel >> 24;
            int index = 0;
            if (alpha == 0) {
                if (!palette_.AddTransparent())
                    return {ExportErrorKind::tooManyColours, number, {}};
                index = palette_.TransparentIndex();
            } else if (alpha == 255) {
                index = palette_.IndexOf(pixel);
                if (index < 0)
                    return {ExportErrorKind::tooManyColours, number, {}};
            } else {
                return {ExportErrorKind::partlyTransparent, number, {}};
            }
            indices_[i] = GifByteType(index);
            last = pixel;
            lastIndex = index;
        }
        // The transparent entry follows the colours, whose number is known only now.
        if (palette_.Transparent()) {
            const auto transparent = GifByteType(palette_.TransparentIndex());
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                if (pixels[i] == 0)
                    indices_[i] = transparent;
            }
        }
        return {};
    }

    ExportSettings settings_;
    GifFileType* gif_ = nullptr;
    std::vector<std::uint8_t> bytes_;
    Palette palette_;
    std::vector<GifByteType> indices_;
};

} // namespace

std::unique_ptr<FrameEncoder> MakeGifEncoder(const ExportSettings& settings) {
    auto encoder = std::make_unique<GifEncoder>(settings);
    if (!encoder->Start())
        return nullptr;
    return encoder;
}

} // namespace zoetrel
