// WebPFrameReader: runs libwebp's animation decoder ahead of playback on a thread of its own.
#pragma once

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

/// The canvas area one frame of an animation changed, and its pixels (premultiplied ARGB): as
/// indices into a palette when the area has at most 256 colours (as a WebP made from a GIF
/// has), a quarter of the bytes.
struct Patch {
    Rect rect;
    std::vector<std::uint32_t> pixels; ///< whole colours, or the palette
    std::vector<std::uint8_t> indices; ///< empty: `pixels` holds the area itself
    std::size_t Bytes() const { return pixels.size() * 4 + indices.size(); }
    /// Draws the patch onto a canvas `canvasWidth` pixels wide.
    void DrawOnto(std::uint32_t* canvas, int canvasWidth) const;
};

/// One frame of an animated WebP as its container describes it: where its bitstream is (inside
/// the file's bytes, which its owner keeps) and how it meets the canvas.
struct WebPFrameData {
    Rect rect;
    bool blend = true;
    bool disposeToBackground = false;
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

/// Decodes an animated WebP's frames a few ahead of the one asked for and hands each over as
/// the patch of canvas it changed. A WebP frame is a bitstream of its own, so several workers
/// decode frames at once; one thread composites them in order by the format's rules, as
/// libwebp's animation decoder does (alpha-blended or not over the previous canvas, whose last
/// frame was cleared or not), and cuts out the area each frame changed, so the caller's canvas
/// shows exactly libwebp's. Only one thread calls Get() and TryGet(); destroying the reader
/// waits for the frames being decoded.
class WebPFrameReader {
public:
    /// The bytes `frames` point into must outlive the reader. `areas[k]` is the canvas area
    /// frame k changes; `ahead`: frames decoded before they are asked for, at least 1;
    /// `maxBytes`: what they may hold together (a frame asked for always decodes); `threads`:
    /// decoding workers.
    WebPFrameReader(std::vector<WebPFrameData> frames, std::vector<Rect> areas, int canvasWidth,
                    int canvasHeight, std::size_t ahead, std::uint64_t maxBytes, unsigned threads);
    WebPFrameReader(const WebPFrameReader&) = delete;
    WebPFrameReader& operator=(const WebPFrameReader&) = delete;
    ~WebPFrameReader();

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
        std::vector<std::uint32_t> pixels;
        bool decoded = false;
    };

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

    const std::vector<WebPFrameData> frames_;
    const std::vector<Rect> areas_;
    const int width_;
    const int height_;
    const std::size_t ahead_;
    const std::uint64_t maxBytes_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;     ///< the threads wait for work, a restart or the stop
    std::condition_variable ready_;    ///< the caller waits for its frame or the end
    std::map<std::uint32_t, Raw> raw_; ///< decoded, not yet composited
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
