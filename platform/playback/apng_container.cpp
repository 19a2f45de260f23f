// The chunks of an animated PNG, read and checked without decoding a pixel.
#include "platform/playback/apng_container.h"

#include "platform/playback/patch_frame_source.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zoetrel {

namespace {

// Walks the chunks of a PNG held in memory, sorts them into an ApngLayout and writes a frame of it
// back out as a standalone PNG. ReadApngLayout drives a ChunkWalk over the bytes and stores spans
// into them instead of copies, so the bytes must outlive the layout. ApngFramePicture then joins
// the layout's header and shared chunks with one frame's data into a file an ordinary PNG decoder
// can read. PngKindOf is a cheaper look at a file's head that skips the checksums.
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Entry n is the CRC of the single byte n, low bit first, so PngCrc can take a byte per step
// instead of a bit. For n = 128, seven shifts bring the set bit down to 1 and the eighth step
// yields 0xedb88320.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// Each byte is widened before the shift: a byte of 0x80 or more shifted by 24 as an int would
// reach the sign bit. The caller makes sure four bytes are there.
std::uint32_t Be32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 |
           std::uint32_t(at[3]);
}

std::uint16_t Be16(const std::uint8_t* at) {
    return std::uint16_t(at[0] << 8 | at[1]);
}

void PutBe32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(value >> (24 - 8 * i));
}

// `bytes` must not point into `out`, since the resize may move its storage.
void Append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    const std::size_t at = out.size();
    out.resize(at + bytes.size());
    if (!bytes.empty())
        std::memcpy(out.data() + at, bytes.data(), bytes.size());
}

// Adds 12 bytes around the data: length, type and CRC. The length counts the data alone, while the
// CRC covers type and data but not the length.
void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              std::span<const std::uint8_t> data) {
    const std::size_t at = out.size();
    out.resize(at + 8 + data.size() + 4);
    std::uint8_t* chunk = out.data() + at;
    PutBe32(chunk, std::uint32_t(data.size()));
    std::memcpy(chunk + 4, type, 4);
    if (!data.empty())
        std::memcpy(chunk + 8, data.data(), data.size());
    PutBe32(chunk + 8 + data.size(), PngCrc({chunk + 4, data.size() + 4}));
}

bool HasSignature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

// One chunk as it lies in the file.
struct Chunk {
    // The fifth byte stays zero, so the type can be joined into a fault message as a C string.
    char type[5] = {};
    std::span<const std::uint8_t> data;
    std::span<const std::uint8_t> whole; ///< length to CRC
    bool Is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
};

// The chunks after the signature, one at a time; Next() is false at the end of the bytes or at
// a chunk that does not fit in them (or whose CRC is wrong, when checked).
class ChunkWalk {
public:
    explicit ChunkWalk(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Reaching the exact end of the bytes returns false and leaves `fault` as it was; a chunk that
    // cannot be read sets it. Callers tell the two apart by that.
    bool Next(Chunk& chunk, bool checkCrc, std::string& fault) {
        if (at_ >= bytes_.size())
            return false;
        if (bytes_.size() - at_ < 12) {
            fault = "the file ends inside a chunk";
            return false;
        }
        const std::uint8_t* head = bytes_.data() + at_;
        const std::uint32_t length = Be32(head);
        if (length > 0x7fffffffu) {
            fault = "a chunk's length is impossible";
            return false;
        }
        // Compared by subtraction, which cannot wrap because at least 12 bytes remain here. A
        // chunk with 13 bytes of data needs 25 in all and moves the walk from 8 to 33.
        if (bytes_.size() - at_ - 12 < length) {
            fault = "the file ends inside a chunk";
            return false;
        }
        std::memcpy(chunk.type, head + 4, 4);
        chunk.data = {head + 8, length};
        chunk.whole = {head, std::size_t(length) + 12};
        if (checkCrc && PngCrc({head + 4, std::size_t(length) + 4}) != Be32(head + 8 + length)) {
            fault = std::string("the checksum of its ") + chunk.type + " chunk is wrong";
            return false;
        }
        at_ += std::size_t(length) + 12;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    // Starts past the signature, which callers check before they build a walk.
    std::size_t at_ = 8;
};

bool IsSharedChunk(const Chunk& chunk) {
    for (const char* name : {"PLTE", "tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "sBIT"})
        if (chunk.Is(name))
            return true;
    return false;
}

// Reads a frame control chunk into `frame`; false, with the fault, when it cannot be drawn.
bool ReadFrameControl(const Chunk& chunk, const ApngLayout& layout, ApngFrame& frame,
                      std::string& fault) {
    // The first four of the 26 bytes are the sequence number, which ReadApngLayout has already
    // compared.
    if (chunk.data.size() != 26) {
        fault = "a frame's control chunk is damaged";
        return false;
    }
    const std::uint8_t* d = chunk.data.data();
    // Held in 64 bits so that the sums below cannot wrap: x = 0xffffffff with width 2 would come
    // to 1 in 32 bits and pass as inside the canvas.
    const std::uint64_t width = Be32(d + 4), height = Be32(d + 8);
    const std::uint64_t x = Be32(d + 12), y = Be32(d + 16);
    frame.delayNumerator = Be16(d + 20);
    frame.delayDenominator = Be16(d + 22);
    frame.storedDispose = d[24];
    frame.storedBlend = d[25];
    if (width == 0 || height == 0) {
        fault = "a frame has no pixels";
        return false;
    }
    if (x + width > layout.width || y + height > layout.height) {
        fault = "a frame lies outside the picture";
        return false;
    }
    if (frame.storedDispose > 2 || frame.storedBlend > 1) {
        fault = "a frame's control chunk is damaged";
        return false;
    }
    // The casts to int hold because the rectangle lies within a canvas whose sides are at most
    // 0x7fffffff.
    frame.layout.rect = {int(x), int(y), int(width), int(height)};
    frame.layout.blend = frame.storedBlend == 1 ? FrameBlend::over : FrameBlend::replace;
    frame.layout.dispose = frame.storedDispose == 0   ? FrameDispose::none
                           : frame.storedDispose == 1 ? FrameDispose::background
                                                      : FrameDispose::previous;
    return true;
}

} // namespace

std::uint32_t PngCrc(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    // Inverting on entry and again on return lets calls be chained: the CRC of one piece passed as
    // `crc` for the next gives the CRC of both joined.
    crc = ~crc;
    for (const std::uint8_t byte : bytes)
        crc = kCrcTable[(crc ^ byte) & 0xff] ^ (crc >> 8);
    return ~crc;
}

PngKind PngKindOf(std::span<const std::uint8_t> head) {
    if (!HasSignature(head))
        return PngKind::none;
    ChunkWalk walk(head);
    Chunk chunk;
    std::string fault;
    // Checksums are skipped and a chunk cut off by the end of the head just ends the walk, so the
    // answer does not promise that ReadApngLayout will accept the file.
    while (walk.Next(chunk, false, fault)) {
        if (chunk.Is("acTL"))
            return PngKind::animated;
        if (chunk.Is("IDAT"))
            break;
    }
    return PngKind::still;
}

std::uint32_t ApngFrame::StoredMs() const {
    const std::uint32_t denominator = delayDenominator == 0 ? 100 : delayDenominator;
    // Adding half the denominator rounds to the nearest millisecond: 1/30 s gives 1015 / 30 = 33.
    // The largest numerator, 65535, gives 65,535,000 before the division, well within 32 bits.
    return (std::uint32_t(delayNumerator) * 1000 + denominator / 2) / denominator;
}

// Problems end in two ways. A bad signature, header, canvas size or animation control chunk sets
// `error` and returns at once; a later one sets `fault` and leaves the loop, so the frames
// gathered so far can still play.
ApngLayout ReadApngLayout(std::span<const std::uint8_t> bytes, const gif::Limits& limits) {
    ApngLayout layout;
    if (bytes.empty()) {
        layout.error = gif::status_message(gif::Status::empty_file);
        return layout;
    }
    if (!HasSignature(bytes)) {
        layout.error = bytes.size() >= 4 && std::memcmp(bytes.data(), "GIF8", 4) == 0
                           ? "it is a GIF picture, not a PNG one"
                           : "the file is not a PNG picture";
        return layout;
    }
    const std::uint32_t maxFrames = std::min(limits.max_frames, kMaxApngFrames);
    ChunkWalk walk(bytes);
    Chunk chunk;
    std::string fault;
    bool sawHeader = false, sawData = false, sawEnd = false;
    bool dataEnded = false;     // a chunk came after the IDAT run
    bool frameOpen = false;     // the last frame takes the data that comes
    bool capped = false;        // frames beyond those played come
    std::uint32_t sequence = 0; // the next sequence number
    std::vector<ApngFrame>& frames = layout.frames;
    while (!sawEnd && walk.Next(chunk, true, fault)) {
        if (!sawHeader) {
            if (!chunk.Is("IHDR") || chunk.data.size() != 13) {
                layout.error = "its header is damaged";
                return layout;
            }
            sawHeader = true;
            layout.header = chunk.data;
            layout.width = Be32(chunk.data.data());
            layout.height = Be32(chunk.data.data() + 4);
            if (layout.width == 0 || layout.height == 0 || layout.width > 0x7fffffffu ||
                layout.height > 0x7fffffffu) {
                layout.error = "its header is damaged";
                return layout;
            }
            // Both limits are tested on the declared size, before any frame is looked at.
            const std::uint64_t pixels = std::uint64_t(layout.width) * layout.height;
            if (pixels > limits.max_canvas_pixels ||
                PatchCanvasBytes(pixels) > limits.max_total_bytes) {
                layout.error = gif::too_large_sentence(
                    layout.width, layout.height,
                    std::min<std::uint64_t>(limits.max_canvas_pixels,
                                            limits.max_total_bytes / PatchCanvasBytes(1)));
                return layout;
            }
            continue;
        }
        // Any other chunk ends the run of IDAT chunks, so IDAT, tEXt, IDAT stops at the second
        // IDAT as split data.
        if (sawData && !chunk.Is("IDAT"))
            dataEnded = true;
        if (chunk.Is("IEND")) {
            sawEnd = true;
        } else if (chunk.Is("acTL") && !sawData && !layout.animated) {
            if (chunk.data.size() != 8) {
                layout.error = "its animation control chunk is damaged";
                return layout;
            }
            layout.animated = true;
            layout.declaredFrames = Be32(chunk.data.data());
            layout.plays = Be32(chunk.data.data() + 4);
        } else if (chunk.Is("IDAT")) {
            if (dataEnded) {
                fault = "its image data is split";
                break;
            }
            sawData = true;
            // The default image is the first frame only when that frame's control came first.
            if (frameOpen) {
                frames.back().data.push_back(chunk.data);
                layout.defaultImageIsFrame = true;
            }
        } else if (layout.animated && (chunk.Is("fcTL") || chunk.Is("fdAT"))) {
            // Control and data chunks share one count, for example fcTL 0, fcTL 1, fdAT 2. The
            // size test comes first because Be32 reads four bytes.
            if (chunk.data.size() < 4 || Be32(chunk.data.data()) != sequence) {
                fault = "its frames are out of order";
                break;
            }
            ++sequence;
            if (chunk.Is("fcTL")) {
                // Refusing a new frame while the previous one lacks data means that only the last
                // frame can be without any, which the cleanup after the loop relies on.
                if (frameOpen && frames.back().data.empty()) {
                    fault = "a frame has no image data";
                    break;
                }
                frameOpen = false;
                if (frames.size() >= std::min(maxFrames, layout.declaredFrames)) {
                    capped = true; // the frames beyond the declared count are not played
                    break;
                }
                ApngFrame frame;
                // The frame joins the list only once its control chunk has passed, so a rejected
                // rectangle never reaches the layout.
                if (!ReadFrameControl(chunk, layout, frame, fault))
                    break;
                frames.push_back(std::move(frame));
                frameOpen = true;
            } else if (frameOpen && sawData &&
                       !(frames.size() == 1 && layout.defaultImageIsFrame)) {
                frames.back().data.push_back(chunk.data.subspan(4));
            } else {
                fault = "a frame's data comes before its control chunk";
                break;
            }
        } else if (!sawData && IsSharedChunk(chunk)) {
            // Kept in file order, and only from before the image data.
            layout.shared.push_back(chunk.whole);
        }
    }
    if (!sawHeader) {
        layout.error = fault.empty() ? "the file ends before its header" : fault;
        return layout;
    }
    if (!layout.animated) {
        layout.error = "it is not an animated PNG picture";
        return layout;
    }
    // Stopping at the frame cap leaves IEND unread on purpose, so that is not reported as damage.
    if (!sawEnd && !capped && fault.empty())
        fault = "the file ends early";
    // A frame without data is not played; one whose data was cut shows as far as the
    // decoder takes it (not at all: the frames before it are what plays).
    if (!frames.empty() && frames.back().data.empty()) {
        frames.pop_back();
        if (fault.empty())
            fault = "a frame has no image data";
    }
    layout.damage = fault;
    if (frames.empty())
        layout.error = fault.empty()
                           ? std::string(gif::status_message(gif::Status::no_frames))
                           : "its data is damaged and no frame can be shown (" + fault + ")";
    return layout;
}

// Needs a layout read without `error`, whose header span holds 13 bytes, and the file's bytes
// still in place.
std::vector<std::uint8_t> ApngFramePicture(const ApngLayout& layout, const ApngFrame& frame) {
    // Signature 8, IHDR 25 and an empty IEND 12; each data piece adds 12 for its own chunk. The
    // exact size spares reallocation.
    std::size_t size = 8 + 25 + 12;
    for (const auto& piece : layout.shared)
        size += piece.size();
    for (const auto& piece : frame.data)
        size += piece.size() + 12;
    std::vector<std::uint8_t> out;
    out.reserve(size);
    Append(out, kSignature);
    std::uint8_t header[13];
    // Bit depth, colour type and the other trailing header bytes carry over; the loop below
    // overwrites just the first eight, width and height.
    std::memcpy(header, layout.header.data(), 13);
    for (int i = 0; i < 4; ++i) {
        header[i] = std::uint8_t(std::uint32_t(frame.layout.rect.width) >> (24 - 8 * i));
        header[4 + i] = std::uint8_t(std::uint32_t(frame.layout.rect.height) >> (24 - 8 * i));
    }
    PutChunk(out, "IHDR", header);
    // Copied whole, since their stored CRCs still match. They go before the image data, where a
    // decoder needs the palette and transparency.
    for (const auto& piece : layout.shared)
        Append(out, piece);
    for (const auto& piece : frame.data)
        PutChunk(out, "IDAT", piece);
    PutChunk(out, "IEND", {});
    return out;
}

} // namespace zoetrel
