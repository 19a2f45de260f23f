// PatchFrameReader: decodes an animation's frames ahead of playback and composites them.
#pragma once

#include "gif/zeroed_allocator.h"
#include "platform/playback/animation.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zoetrel {

/// Memory a frame's pixels are written into whole: never zeroed by a pass of its own first.
template <class T> using FrameBuffer = std::vector<T, gif::detail::ZeroedAllocator<T>>;

/// The canvas area one frame of an animation changed, and its pixels (premultiplied ARGB): as
/// indices into a palette when the area has at most 256 colours (as a WebP made from a GIF
/// has), a quarter of the bytes.
struct Patch {
    Rect rect;
    FrameBuffer<std::uint32_t> pixels; ///< whole colours, or the palette
    FrameBuffer<std::uint8_t> indices; ///< empty: `pixels` holds the area itself
    std::size_t Bytes() const { return pixels.size() * 4 + indices.size(); }
    /// Draws the patch onto a canvas `canvasWidth` pixels wide.
    void DrawOnto(std::uint32_t* canvas, int canvasWidth) const;
};

/// How a frame's pixels meet the canvas under it.
enum class FrameBlend {
    replace,  ///< the frame's rectangle becomes the frame's pixels
    overWebP, ///< alpha-blended, premultiplied, with libwebp's own integer steps
    over,     ///< alpha-blended, premultiplied, each channel rounded to nearest
};

/// What becomes of a frame's rectangle once the next frame is due.
enum class FrameDispose {
    none,       ///< it stays
    background, ///< cleared to transparent
    previous,   ///< back to what it was before the frame was drawn
};

/// One frame of an animation as its container describes it.
struct FrameLayout {
    Rect rect; ///< inside the canvas, not empty
    FrameBlend blend = FrameBlend::over;
    FrameDispose dispose = FrameDispose::none;
};

/// Decodes frame `index`'s own pixels, premultiplied ARGB, into `pixels` (its rectangle's
/// width × height, row after row); false when they do not decode. Called on several threads
/// at once, for different frames.
using FrameDecoder = std::function<bool(std::uint32_t index, std::uint32_t* pixels)>;

/// The canvas area frame `index` changes: its own rectangle and the one the frame before it
/// disposed of; the whole canvas for the first.
Rect AreaChangedBy(const std::vector<FrameLayout>& frames, std::uint32_t index, int canvasWidth,
                   int canvasHeight);

/// Decodes an animation's frames a few ahead of the one asked for and hands each over as the
/// patch of canvas it changed. Each frame decodes on its own (a WebP frame is a bitstream of
/// its own, an APNG frame a PNG picture of its own), so several workers decode frames at once;
/// one thread composites them in order by the format's rules (blended or not over the previous
/// canvas, whose last frame was kept, cleared or undone), and cuts out the area each frame
/// changed. Only one thread calls Get() and TryGet(); destroying the reader waits for the
/// frames being decoded.
class PatchFrameReader {
public:
    /// `decode` must stay usable (with whatever it reads) for the reader's life. `areas[k]` is
    /// the canvas area frame k changes (AreaChangedBy()); `ahead`: frames decoded before they
    /// are asked for, at least 1; `maxBytes`: what they may hold together (a frame asked for
    /// always decodes); `threads`: decoding workers.
    PatchFrameReader(std::vector<FrameLayout> frames, FrameDecoder decode, std::vector<Rect> areas,
                     int canvasWidth, int canvasHeight, std::size_t ahead, std::uint64_t maxBytes,
                     unsigned threads);
    PatchFrameReader(const PatchFrameReader&) = delete;
    PatchFrameReader& operator=(const PatchFrameReader&) = delete;
    ~PatchFrameReader();

    /// Frame `index`, waiting while it decodes; null when the animation has no such frame (or
    /// a frame before it does not decode). Asking for an earlier frame than the last decodes
    /// again from the first.
    std::unique_ptr<Patch> Get(std::uint32_t index);
    /// As Get(), but never waits: while frame `index` decodes it returns null with `pending`
    /// set, and the ready callback runs once it is there or known not to come.
    std::unique_ptr<Patch> TryGet(std::uint32_t index, bool& pending);
    /// Waits up to `timeout` for the frame TryGet() last found pending; true once it is there.
    bool WaitForPending(std::chrono::milliseconds timeout);
    /// Runs on a reader thread once for each TryGet() that found its frame pending.
    void SetOnReady(std::function<void()> ready);
    /// Whether patches come as palette indices where they can (the default: the caller keeps
    /// them) or as whole colours (drawn once: cut and drawn faster).
    void SetPalettize(bool on) { palettize_ = on; }

private:
    /// A frame's own pixels, premultiplied, as its bitstream decodes; empty when it does not.
    struct Raw {
        FrameBuffer<std::uint32_t> pixels;
        bool decoded = false;
    };
    /// A buffer for a frame's own pixels: a spare one when there is one.
    FrameBuffer<std::uint32_t> TakeSpare();
    /// Keeps a buffer done with for the next frame, within kSpareBytes.
    void KeepSpare(FrameBuffer<std::uint32_t> pixels);

    void Decode();
    void Composite();
    /// True when a worker may decode the next frame now.
    bool CanDecode() const;
    std::uint64_t FrameBytes(std::uint32_t index) const;
    void Want(std::uint32_t index);
    bool Ready(std::uint32_t index) const;
    std::unique_ptr<Patch> Take(std::uint32_t index);
    /// Runs the ready callback if the frame TryGet() found pending is there; unlocks meanwhile.
    void NotifyIfReady(std::unique_lock<std::mutex>& lock);
    /// The patch of `area` cut from a canvas.
    static Patch Cut(const std::uint32_t* canvas, int canvasWidth, const Rect& area,
                     bool palettize);

    const std::vector<FrameLayout> frames_;
    const FrameDecoder decode_;
    const std::vector<Rect> areas_;
    const int width_;
    const int height_;
    const std::size_t ahead_;
    const std::uint64_t maxBytes_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;     ///< the threads wait for work, a restart or the stop
    std::condition_variable ready_;    ///< the caller waits for its frame or the end
    std::map<std::uint32_t, Raw> raw_; ///< decoded, not yet composited
    /// Buffers of frames composited, for the next ones: fresh memory for every frame cost more
    /// in page faults than decoding it did.
    std::vector<FrameBuffer<std::uint32_t>> spare_;
    static constexpr std::size_t kSpareBytes = std::size_t{64} << 20;
    std::map<std::uint32_t, std::unique_ptr<Patch>> decoded_;
    std::uint64_t heldBytes_ = 0;     ///< of raw_ and decoded_, and frames being decoded
    std::uint32_t nextDecode_ = 0;    ///< the frame a worker decodes next
    std::uint32_t nextComposite_ = 0; ///< the frame composited next
    std::uint32_t nextWanted_ = 0;    ///< frames before this one are not needed again
    std::uint64_t generation_ = 0;    ///< bumped when decoding starts again from the first
    std::int64_t failedAt_ = -1;      ///< the first frame whose bitstream did not decode
    std::int64_t endedAt_ = -1;       ///< ...once every frame before it is composited
    static constexpr std::int64_t kNone = -1;
    std::int64_t pending_ = kNone; ///< the frame TryGet() found still decoding
    std::function<void()> onReady_;
    bool stop_ = false;
    std::atomic<bool> palettize_{true};
    std::vector<std::thread> threads_;
};

} // namespace zoetrel
