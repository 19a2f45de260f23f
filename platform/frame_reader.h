// FrameReader: decodes a GIF's frames ahead of playback on a thread of its own.
#pragma once

#include "gif/gif.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zoetrel {

/// Reads frames in file order on a worker thread, a few ahead of the one asked for, so that
/// decoding overlaps compositing and drawing on the UI thread. Only the UI thread calls it.
/// Destroying it stops the worker and waits for the frame it is decoding, so the bytes the
/// decoder reads must outlive it (the owner passes them in `keepAlive`).
class FrameReader {
public:
    /// Goes on from where `decoder` stands (opened, `next` frames read already), so that a frame
    /// the caller read itself is not decoded a second time.
    FrameReader(std::shared_ptr<const void> keepAlive, gif::Decoder decoder, std::uint32_t next,
                std::size_t ahead);
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;
    ~FrameReader();

    /// Frame `index` of the file, waiting while it is decoded; nullptr when the file has no
    /// such frame. Valid until the next call. Asking for an earlier frame than the last reads
    /// the file again from the start.
    const gif::Frame* Get(std::uint32_t index);

    /// Once Get() has returned nullptr: the loop rule and how reading ended.
    gif::LoopRule LoopRule() const;
    gif::Status Status() const;

private:
    struct Decoded {
        std::uint32_t index = 0;
        std::unique_ptr<gif::Frame> frame;
    };

    void Run();
    std::unique_ptr<gif::Frame> TakeFree();

    std::shared_ptr<const void> keepAlive_;
    gif::Decoder decoder_; ///< the worker's own once started
    std::uint32_t first_;  ///< the index of the decoder's next frame when handed over
    std::size_t ahead_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;  ///< the worker waits for room, a restart or the stop
    std::condition_variable ready_; ///< the UI thread waits for a frame or the end
    std::deque<Decoded> queue_;
    std::vector<std::unique_ptr<gif::Frame>> free_;
    std::unique_ptr<gif::Frame> held_; ///< the frame Get() returned last
    std::uint32_t nextWanted_ = 0;     ///< frames before this one are not needed again
    std::uint64_t generation_ = 0;     ///< bumped to make the worker start again at frame 0
    bool ended_ = false;
    bool stop_ = false;
    gif::LoopRule loopRule_;
    gif::Status status_ = gif::Status::ok;
    std::thread worker_;
};

} // namespace zoetrel
