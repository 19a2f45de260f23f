// FrameReader: decodes a GIF's frames ahead of playback on a thread of its own.
#include "platform/frame_reader.h"

#include <algorithm>

namespace zoetrel {

// Run() decodes on worker_ and puts frames into queue_, while Get() takes them out in order; the
// two share the queue, the spare buffers and the end state under mutex_, which Run() gives up
// while it decodes. Get() restarts the reading by raising generation_, and the worker rewinds the
// decoder itself. wake_ signals the worker, ready_ signals Get(). Buffers circulate through free_,
// queue_ and held_. worker_ is declared last in the class, so the thread starts once the other
// members exist.
FrameReader::FrameReader(std::shared_ptr<const void> keepAlive, gif::Decoder decoder,
                         std::uint32_t next, std::size_t ahead)
    : keepAlive_(std::move(keepAlive)), decoder_(std::move(decoder)), first_(next),
      ahead_(std::max<std::size_t>(ahead, 1)), nextWanted_(next), worker_([this] { Run(); }) {}

FrameReader::~FrameReader() {
    {
        // Set under the mutex, so the worker cannot miss it between testing its wait condition and
        // falling asleep.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

std::unique_ptr<gif::Frame> FrameReader::TakeFree() {
    if (free_.empty())
        return std::make_unique<gif::Frame>();
    std::unique_ptr<gif::Frame> frame = std::move(free_.back());
    free_.pop_back();
    return frame;
}

void FrameReader::Run() {
    gif::Decoder& decoder = decoder_;
    std::unique_lock lock(mutex_);
    std::uint64_t generation = generation_;
    std::uint32_t next = first_;
    for (;;) {
        wake_.wait(lock, [&] {
            return stop_ || generation != generation_ || (!ended_ && queue_.size() < ahead_);
        });
        if (stop_)
            return;
        if (generation != generation_) {
            generation = generation_;
            decoder.rewind();
            next = 0;
            continue;
        }
        std::unique_ptr<gif::Frame> frame = TakeFree();
        lock.unlock();
        const bool read = decoder.next_frame(*frame);
        lock.lock();
        // A restart arrived during decoding, so this frame belongs to the old pass: neither it nor
        // an end it reports may reach Get().
        if (generation != generation_) {
            free_.push_back(std::move(frame));
            continue;
        }
        if (read) {
            queue_.push_back({next++, std::move(frame)});
        } else {
            free_.push_back(std::move(frame));
            ended_ = true;
            loopRule_ = decoder.loop_rule();
            status_ = decoder.status();
        }
        ready_.notify_all();
    }
}

const gif::Frame* FrameReader::Get(std::uint32_t index) {
    std::unique_lock lock(mutex_);
    if (held_)
        free_.push_back(std::move(held_));
    // Also true for the same index twice: Get(5) leaves nextWanted_ at 6, and its frame has just
    // gone back to free_.
    if (index < nextWanted_) {
        // Earlier than what was read: start the file again.
        ++generation_;
        for (Decoded& stale : queue_)
            free_.push_back(std::move(stale.frame));
        queue_.clear();
        ended_ = false;
        wake_.notify_all();
    }
    nextWanted_ = index + 1;
    for (;;) {
        // After a restart for frame 5, frames 0 to 4 are dropped here; each drop makes room,
        // without which a full queue would stall the worker.
        while (!queue_.empty() && queue_.front().index < index) {
            free_.push_back(std::move(queue_.front().frame));
            queue_.pop_front();
            wake_.notify_all();
        }
        if (!queue_.empty()) {
            held_ = std::move(queue_.front().frame);
            queue_.pop_front();
            wake_.notify_all();
            return held_.get();
        }
        if (ended_)
            return nullptr;
        ready_.wait(lock, [&] { return !queue_.empty() || ended_; });
    }
}

gif::LoopRule FrameReader::LoopRule() const {
    const std::lock_guard lock(mutex_);
    return loopRule_;
}

gif::Status FrameReader::Status() const {
    const std::lock_guard lock(mutex_);
    return status_;
}

} // namespace zoetrel
