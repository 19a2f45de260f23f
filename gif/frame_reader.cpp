// FrameReader: decodes a GIF's frames ahead of the one asked for, on several threads at once.
#include "gif/frame_reader.h"

#include <algorithm>

namespace gif {

namespace {
// As Decoder::status() ranks them: later values are worse.
int Severity(Status status) {
    return static_cast<int>(status);
}
} // namespace

FrameReader::FrameReader(std::shared_ptr<const void> keep_alive, Decoder decoder,
                         std::uint32_t next, std::size_t ahead, unsigned threads)
    : keep_alive_(std::move(keep_alive)), ahead_(std::max<std::size_t>(ahead, 1)),
      decoder_(std::move(decoder)), next_found_(next), next_wanted_(next) {
    for (unsigned i = 0; i < std::max(threads, 1u); ++i)
        workers_.emplace_back([this] { Run(); });
}

FrameReader::~FrameReader() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

unsigned FrameReader::DefaultThreads() {
    const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    return cores > 2 ? cores - 1 : cores;
}

std::unique_ptr<Frame> FrameReader::TakeFree() {
    if (free_.empty())
        return std::make_unique<Frame>();
    std::unique_ptr<Frame> frame = std::move(free_.back());
    free_.pop_back();
    return frame;
}

// A worker takes frames whose code streams add up to this much at a time (at least one): small
// frames cost less to decode than to pass between threads, so they pass in groups.
constexpr std::size_t batch_bytes = std::size_t{64} << 10;
constexpr std::size_t batch_frames = 16;

void FrameReader::Run() {
    FrameDecoder frame_decoder;
    std::vector<EncodedFrame> encoded(batch_frames);
    struct Taken {
        std::uint32_t index = 0;
        Decoded decoded;
    };
    std::vector<Taken> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock,
                   [&] { return stop_ || (!found_all_ && next_found_ < next_wanted_ + ahead_); });
        if (stop_)
            return;
        const std::uint64_t generation = generation_;
        std::size_t bytes = 0;
        batch.clear();
        while (!found_all_ && next_found_ < next_wanted_ + ahead_ && batch.size() < batch_frames &&
               (batch.empty() || bytes < batch_bytes)) {
            const std::uint32_t index = next_found_;
            if (!decoder_.next_encoded_frame(encoded[batch.size()])) {
                found_all_ = true;
                ready_.notify_all();
                break;
            }
            ++next_found_;
            if (index < next_wanted_)
                continue; // passed over by the caller: not worth decoding
            bytes += encoded[batch.size()].data.size();
            batch.push_back({index, {TakeFree(), Status::ok, {}}});
        }
        if (!batch.empty()) {
            lock.unlock();
            for (std::size_t k = 0; k < batch.size(); ++k) {
                Decoded& decoded = batch[k].decoded;
                decoded.damage = frame_decoder.decode(encoded[k], *decoded.frame, decoded.message);
            }
            lock.lock();
            for (Taken& taken : batch) {
                if (generation != generation_ || taken.index < next_wanted_)
                    free_.push_back(std::move(taken.decoded.frame));
                else
                    decoded_.emplace(taken.index, std::move(taken.decoded));
            }
            ready_.notify_all();
        }
        NotifyIfReady(lock);
    }
}

void FrameReader::NotifyIfReady(std::unique_lock<std::mutex>& lock) {
    if (pending_ == none || !Ready(std::uint32_t(pending_)) || !on_ready_)
        return;
    pending_ = none;
    const std::function<void()> ready = on_ready_;
    lock.unlock();
    ready();
    lock.lock();
}

void FrameReader::set_on_ready(std::function<void()> ready) {
    const std::lock_guard lock(mutex_);
    on_ready_ = std::move(ready);
}

void FrameReader::Record(Status status, const std::string& message) {
    if (Severity(status) > Severity(status_)) {
        status_ = status;
        message_ = message;
    }
}

void FrameReader::Want(std::uint32_t index) {
    if (held_)
        free_.push_back(std::move(held_));
    if (index < next_wanted_) {
        // Earlier than what was read: start the file again. Frames being decoded now belong
        // to the old pass and are dropped when they arrive.
        ++generation_;
        for (auto& [unused, stale] : decoded_)
            free_.push_back(std::move(stale.frame));
        decoded_.clear();
        decoder_.rewind();
        next_found_ = 0;
        found_all_ = false;
    }
    next_wanted_ = index;
    while (!decoded_.empty() && decoded_.begin()->first < index) {
        free_.push_back(std::move(decoded_.begin()->second.frame));
        decoded_.erase(decoded_.begin());
    }
    wake_.notify_all();
}

bool FrameReader::Ready(std::uint32_t index) const {
    return decoded_.count(index) != 0 || (found_all_ && next_found_ <= index);
}

const Frame* FrameReader::Take(std::uint32_t index) {
    next_wanted_ = index + 1;
    const auto found = decoded_.find(index);
    if (found == decoded_.end()) {
        // Damage that ended the file comes after every frame's own, as the decoder saw them.
        Record(decoder_.status(), decoder_.message());
        return nullptr;
    }
    Record(found->second.damage, found->second.message);
    held_ = std::move(found->second.frame);
    decoded_.erase(found);
    wake_.notify_all();
    return held_.get();
}

const Frame* FrameReader::Get(std::uint32_t index) {
    std::unique_lock lock(mutex_);
    Want(index);
    pending_ = none;
    ready_.wait(lock, [&] { return Ready(index); });
    return Take(index);
}

const Frame* FrameReader::TryGet(std::uint32_t index, bool& pending) {
    const std::lock_guard lock(mutex_);
    Want(index);
    pending = !Ready(index);
    if (pending) {
        pending_ = index;
        return nullptr;
    }
    pending_ = none;
    return Take(index);
}

bool FrameReader::wait_for_pending(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (pending_ == none)
        return true;
    const auto index = std::uint32_t(pending_);
    return ready_.wait_for(lock, timeout, [&] { return Ready(index); });
}

LoopRule FrameReader::loop_rule() const {
    const std::lock_guard lock(mutex_);
    return decoder_.loop_rule();
}

Status FrameReader::status() const {
    const std::lock_guard lock(mutex_);
    return status_;
}

std::string FrameReader::message() const {
    const std::lock_guard lock(mutex_);
    return message_;
}

} // namespace gif
