// FrameReader: decodes a GIF's frames ahead of the one asked for, on several threads at once.
#include "gif/frame_reader.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <system_error>
#include <utility>

namespace gif {

namespace {
// As Decoder::status() ranks them: later values are worse.
int Severity(Status status) {
    return static_cast<int>(status);
}
} // namespace

FrameReader::FrameReader(std::shared_ptr<const void> keep_alive, Decoder decoder,
                         std::uint32_t next, std::size_t ahead, unsigned threads,
                         std::uint64_t max_bytes)
    : keep_alive_(std::move(keep_alive)), ahead_(std::max<std::size_t>(ahead, 1)),
      decoder_(std::move(decoder)), next_found_(next), max_bytes_(max_bytes), next_wanted_(next) {
    message_.reserve(256);
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) {
        try {
            worker_state_.push_back(std::make_unique<Worker>());
            workers_.emplace_back([this, worker = worker_state_.back().get()] { Run(*worker); });
        } catch (const std::system_error&) {
            // The system has no more threads (or address space for their stacks) to give: the
            // workers that started do the work.
            if (workers_.empty())
                throw;
            break;
        } catch (const std::bad_alloc&) {
            if (workers_.empty())
                throw;
            break;
        }
    }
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

namespace {
// What decoding a frame holds: its indices, and an interlaced frame's rows in stored order.
std::uint64_t DecodeBytes(const FrameInfo& info) {
    const std::uint64_t pixels = std::uint64_t{info.width} * info.height;
    return info.interlaced && !info.clipped() ? 2 * pixels : pixels;
}
} // namespace

std::unique_ptr<Frame> FrameReader::TakeFree(std::uint64_t bytes) {
    std::unique_ptr<Frame> frame;
    if (!free_.empty()) {
        frame = std::move(free_.back());
        free_.pop_back();
        pooled_ -= frame->indices.capacity();
        bytes = std::max<std::uint64_t>(bytes, frame->indices.capacity());
    } else {
        frame = std::make_unique<Frame>();
    }
    charged_ += bytes;
    // Buffers kept for reuse give way to frames to decode.
    while (!free_.empty() && charged_ + pooled_ > max_bytes_) {
        pooled_ -= free_.back()->indices.capacity();
        free_.pop_back();
    }
    return frame;
}

void FrameReader::GiveBack(std::unique_ptr<Frame> frame, std::uint64_t bytes) {
    charged_ -= bytes;
    if (frame == nullptr)
        return;
    const std::uint64_t kept = frame->indices.capacity();
    if (charged_ + pooled_ + kept > max_bytes_)
        return;
    try {
        free_.push_back(std::move(frame));
        pooled_ += kept;
    } catch (const std::bad_alloc&) {
        // No room to list it for reuse: the buffer is freed instead.
    }
}

void FrameReader::EndForWantOfMemory(std::uint32_t index) {
    if (end_at_ >= 0 && end_at_ <= index)
        return;
    // Reading ends before a frame that memory cannot hold; the frames before it stay. Saying
    // so takes no memory: there may be none.
    end_at_ = index;
    char sentence[80];
    const int length =
        std::snprintf(sentence, sizeof sentence, "There is not enough memory to decode frame %lu",
                      static_cast<unsigned long>(index) + 1);
    Record(Status::limit_exceeded, std::string_view(sentence, std::size_t(std::max(length, 0))));
    ready_.notify_all();
}

bool FrameReader::FindNext() {
    if (!have_found_)
        have_found_ = decoder_.next_encoded_frame(found_);
    return have_found_;
}

bool FrameReader::Fits() const {
    return charged_ == 0 || charged_ + DecodeBytes(found_.info) <= max_bytes_;
}

// A worker takes frames whose code streams add up to this much at a time (at least one): small
// frames cost less to decode than to pass between threads, so they pass in groups.
constexpr std::size_t batch_bytes = std::size_t{64} << 10;
constexpr std::size_t batch_frames = 16;

struct FrameReader::Worker {
    struct Taken {
        std::uint32_t index = 0;
        Decoded decoded;
    };
    Worker() { batch.reserve(batch_frames); }

    FrameDecoder frame_decoder;
    std::vector<EncodedFrame> encoded = std::vector<EncodedFrame>(batch_frames);
    std::vector<Taken> batch;
};

void FrameReader::Run(Worker& worker) {
    FrameDecoder& frame_decoder = worker.frame_decoder;
    std::vector<EncodedFrame>& encoded = worker.encoded;
    std::vector<Worker::Taken>& batch = worker.batch;
    std::unique_lock lock(mutex_);
    // Room ahead, and, once the next frame is found, room for it within max_bytes.
    const auto can_take = [&] {
        return !found_all_ && end_at_ < 0 && next_found_ < next_wanted_ + ahead_ &&
               (!have_found_ || Fits());
    };
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || can_take(); });
        if (stop_)
            return;
        const std::uint64_t generation = generation_;
        std::size_t bytes = 0;
        batch.clear();
        while (can_take() && batch.size() < batch_frames &&
               (batch.empty() || bytes < batch_bytes)) {
            const std::uint32_t index = next_found_;
            bool found = false;
            try {
                found = FindNext();
            } catch (const std::bad_alloc&) {
                EndForWantOfMemory(index);
                break;
            }
            if (!found) {
                found_all_ = true;
                ready_.notify_all();
                break;
            }
            if (index < next_wanted_) {
                have_found_ = false; // passed over by the caller: not worth decoding
                ++next_found_;
                continue;
            }
            if (!Fits())
                break;
            const std::uint64_t before = charged_;
            std::unique_ptr<Frame> frame;
            try {
                frame = TakeFree(DecodeBytes(found_.info));
            } catch (const std::bad_alloc&) {
                EndForWantOfMemory(index);
                break;
            }
            std::swap(encoded[batch.size()], found_);
            have_found_ = false;
            ++next_found_;
            bytes += encoded[batch.size()].data.size();
            batch.push_back({index, {std::move(frame), Status::ok, {}, charged_ - before}});
        }
        if (!batch.empty()) {
            lock.unlock();
            std::size_t decoded_count = 0;
            for (; decoded_count < batch.size(); ++decoded_count) {
                Decoded& decoded = batch[decoded_count].decoded;
                try {
                    decoded.damage = frame_decoder.decode(encoded[decoded_count], *decoded.frame,
                                                          decoded.message);
                } catch (const std::bad_alloc&) {
                    break;
                }
            }
            lock.lock();
            for (std::size_t k = 0; k < batch.size(); ++k) {
                Worker::Taken& taken = batch[k];
                const bool current = generation == generation_;
                if (k >= decoded_count && current)
                    EndForWantOfMemory(taken.index);
                if (k < decoded_count && current && taken.index >= next_wanted_) {
                    try {
                        decoded_.emplace(taken.index, std::move(taken.decoded));
                        continue;
                    } catch (const std::bad_alloc&) {
                        EndForWantOfMemory(taken.index);
                    }
                }
                GiveBack(std::move(taken.decoded.frame), taken.decoded.bytes);
            }
            ready_.notify_all();
            wake_.notify_all(); // what was given back may make room for another worker
        }
        NotifyIfReady(lock);
    }
}

void FrameReader::NotifyIfReady(std::unique_lock<std::mutex>& lock) {
    if (pending_ == none || !Ready(std::uint32_t(pending_)) || !on_ready_)
        return;
    pending_ = none;
    const std::shared_ptr<const std::function<void()>> ready = on_ready_;
    lock.unlock();
    (*ready)();
    lock.lock();
}

void FrameReader::set_on_ready(std::function<void()> ready) {
    auto shared = ready ? std::make_shared<const std::function<void()>>(std::move(ready)) : nullptr;
    const std::lock_guard lock(mutex_);
    on_ready_ = std::move(shared);
}

void FrameReader::Record(Status status, std::string_view message) {
    if (Severity(status) > Severity(status_)) {
        status_ = status;
        message_ = message;
    }
}

void FrameReader::Want(std::uint32_t index) {
    if (held_)
        GiveBack(std::move(held_), std::exchange(held_bytes_, 0));
    if (index < next_wanted_) {
        // Earlier than what was read: start the file again. Frames being decoded now belong
        // to the old pass and are dropped when they arrive.
        ++generation_;
        for (auto& [unused, stale] : decoded_)
            GiveBack(std::move(stale.frame), stale.bytes);
        decoded_.clear();
        decoder_.rewind();
        next_found_ = 0;
        found_all_ = false;
        have_found_ = false;
        end_at_ = -1;
    }
    next_wanted_ = index;
    while (!decoded_.empty() && decoded_.begin()->first < index) {
        GiveBack(std::move(decoded_.begin()->second.frame), decoded_.begin()->second.bytes);
        decoded_.erase(decoded_.begin());
    }
    wake_.notify_all();
}

bool FrameReader::Ready(std::uint32_t index) const {
    return decoded_.count(index) != 0 || (found_all_ && next_found_ <= index) ||
           (end_at_ >= 0 && index >= end_at_);
}

const Frame* FrameReader::Take(std::uint32_t index) {
    next_wanted_ = index + 1;
    const auto found = decoded_.find(index);
    if (found == decoded_.end()) {
        // Damage that ended the file comes after every frame's own, as the decoder saw them.
        if (end_at_ < 0 || index < end_at_)
            Record(decoder_.status(), decoder_.message());
        return nullptr;
    }
    Record(found->second.damage, found->second.message);
    held_ = std::move(found->second.frame);
    held_bytes_ = found->second.bytes;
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

std::unique_ptr<Frame> FrameReader::release() {
    const std::lock_guard lock(mutex_);
    charged_ -= held_bytes_;
    held_bytes_ = 0;
    wake_.notify_all(); // room for another frame
    return std::move(held_);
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
