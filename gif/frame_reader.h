// FrameReader: decodes a GIF's frames ahead of the one asked for, on several threads at once.
#pragma once

#include "gif/gif.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace gif {

/// Reads frames in file order a few ahead of the one asked for: one thread at a time finds the
/// next frame's code stream in the file (cheap), and each worker decodes the frames it found
/// (the costly part) beside the others, so decoding uses every core while compositing stays
/// in order with the caller. Only one thread calls Get(). Destroying the reader stops the
/// workers and waits for the frames they are decoding, so the bytes the decoder reads must
/// outlive it (the owner passes them in `keep_alive`).
class FrameReader {
public:
    /// Goes on from where `decoder` stands (opened, `next` frames read already), so that a frame
    /// the caller read itself is not decoded a second time. `ahead`: frames decoded before they
    /// are asked for, at least 1; `threads`: workers, at least 1. `max_bytes`: what the decoded
    /// frames may hold together (the one asked for, those ahead, those being decoded and the
    /// buffers kept for reuse); the frame asked for is always decoded, whatever its size.
    FrameReader(std::shared_ptr<const void> keep_alive, Decoder decoder, std::uint32_t next,
                std::size_t ahead, unsigned threads,
                std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;
    ~FrameReader();

    /// Workers for this machine: every core, less one for the caller when there are more than
    /// two, at least one.
    static unsigned DefaultThreads();

    /// Frame `index` of the file, waiting while it is decoded; nullptr when the file has no
    /// such frame. Valid until the next call. Asking for an earlier frame than the last reads
    /// the file again from the start.
    const Frame* Get(std::uint32_t index);
    /// As Get(), but never waits: while frame `index` is still being decoded it returns nullptr
    /// with `pending` set, and the ready callback runs once the frame is there or the file is
    /// known to end before it. Asking again for a pending frame does not read the file again.
    const Frame* TryGet(std::uint32_t index, bool& pending);
    /// Hands the frame Get() or TryGet() returned last over to the caller, to keep: the reader
    /// no longer counts it against max_bytes nor reuses its buffer. Null when there is none.
    std::unique_ptr<Frame> release();
    /// Waits up to `timeout` for the frame TryGet() last found pending; true once it is ready
    /// (or known not to exist).
    bool wait_for_pending(std::chrono::milliseconds timeout);
    /// Runs on a worker thread, once for each TryGet() that found its frame pending. It must not
    /// call the reader.
    void set_on_ready(std::function<void()> ready);

    /// Once Get() has returned nullptr: the loop rule, and the worst damage with its sentence,
    /// as Decoder::status() and message() say them for the frames returned.
    LoopRule loop_rule() const;
    Status status() const;
    std::string message() const;

private:
    struct Decoded {
        std::unique_ptr<Frame> frame;
        Status damage = Status::ok;
        std::string message;
        std::uint64_t bytes = 0; ///< what the frame is charged against max_bytes
    };

    struct Worker;
    void Run(Worker& worker);
    /// Finds the next frame's code stream into `found_`, unless it is there already; false at
    /// the end of the frames.
    bool FindNext();
    /// Ends reading before frame `index`, which memory cannot hold.
    void EndForWantOfMemory(std::uint32_t index);
    /// True when the frame found next may be decoded now without passing max_bytes.
    bool Fits() const;
    /// A frame to decode into for `bytes`, from the buffers kept for reuse when one is there.
    std::unique_ptr<Frame> TakeFree(std::uint64_t bytes);
    /// Gives a frame's buffer back: kept for reuse while max_bytes allows, freed otherwise.
    void GiveBack(std::unique_ptr<Frame> frame, std::uint64_t bytes);
    // The caller's side, under mutex_: asks for a frame (reading again from the start when it
    // was passed), tells whether it is there or will never be, and hands it over.
    void Want(std::uint32_t index);
    bool Ready(std::uint32_t index) const;
    const Frame* Take(std::uint32_t index);
    /// Runs the ready callback if the frame TryGet() found pending is now ready; unlocks.
    void NotifyIfReady(std::unique_lock<std::mutex>& lock);
    void Record(Status status, std::string_view message);

    std::shared_ptr<const void> keep_alive_;
    std::size_t ahead_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;  ///< workers wait for room, a restart or the stop
    std::condition_variable ready_; ///< the caller waits for its frame or the end
    Decoder decoder_;               ///< finds frames; used under mutex_ only
    std::uint32_t next_found_;      ///< the index of the frame decoder_ finds next
    bool found_all_ = false;        ///< decoder_ has reached the end of the frames
    std::map<std::uint32_t, Decoded> decoded_;
    std::vector<std::unique_ptr<Frame>> free_;
    std::unique_ptr<Frame> held_; ///< the frame Get() returned last
    std::uint64_t held_bytes_ = 0;
    EncodedFrame found_; ///< the frame found next, when `have_found_`
    bool have_found_ = false;
    std::uint64_t max_bytes_;
    std::uint64_t charged_ = 0; ///< bytes of the frames being decoded, ready or held
    std::uint64_t pooled_ = 0;  ///< bytes of the buffers in free_
    /// The first frame that could not be decoded for want of memory: reading ends before it.
    std::int64_t end_at_ = -1;
    std::uint32_t next_wanted_ = 0; ///< frames before this one are not needed again
    static constexpr std::int64_t none = -1;
    std::int64_t pending_ = none; ///< the frame TryGet() found still being decoded
    /// Shared, so that a worker's copy of it never needs memory.
    std::shared_ptr<const std::function<void()>> on_ready_;
    std::uint64_t generation_ = 0; ///< bumped when reading starts again from the first frame
    bool stop_ = false;
    Status status_ = Status::ok;
    std::string message_; ///< room kept, so that recording the want of memory needs none
    /// What each worker decodes with, made by the constructor's thread: a worker that started
    /// needs no memory before its first frame.
    std::vector<std::unique_ptr<Worker>> worker_state_;
    std::vector<std::thread> workers_;
};

} // namespace gif
