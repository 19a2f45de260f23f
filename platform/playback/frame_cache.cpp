// FrameCache: one GIF's decoded frames kept in memory, within a budget shared by the process.
#include "platform/playback/frame_cache.h"

#include "platform/playback/frame_budget.h"
#include "platform/sys/large_memory.h"

#include <algorithm>
#include <cstring>

namespace zoetrel {

namespace {
constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kBlockBytes = std::size_t{32} << 20;
} // namespace

FrameCache::~FrameCache() {
    Release();
}

// `index` must be below Size(), as nothing checks it here. The palette span stays good when
// palettes_ grows, because the inner vectors are moved and keep their buffers.
FrameView FrameCache::At(std::size_t index) const {
    const Entry& entry = entries_[index];
    return {
        &entry.info, palettes_[entry.palette], {entry.indices, entry.count}, entry.pixelsDecoded};
}

std::uint8_t* FrameCache::Place(std::size_t count) {
    // Only the last block is tried, so the tail of an earlier one stays unused. Blocks never move
    // or grow, which keeps the pointers in entries_ good.
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < count) {
        // Rounds up to whole large pages, with 32 MiB as the least: 33 MiB of indices get a block
        // of 34 MiB.
        const std::size_t size =
            std::max(kBlockBytes, (count + kLargePage - 1) / kLargePage * kLargePage);
        auto* data = static_cast<std::uint8_t*>(AllocateLarge(size));
        if (data == nullptr)
            return nullptr;
        blocks_.push_back({data, size, 0});
    }
    Block& block = blocks_.back();
    std::uint8_t* at = block.data + block.used;
    block.used += count;
    return at;
}

bool FrameCache::Charge(const gif::Frame& frame, std::size_t indexBytes) {
    if (!enabled_)
        return false;
    // Compared with the latest palette only, so palettes A, B, A are kept as three. Entries refer
    // to the last palette, so Charge() has to run before one is added.
    const bool newPalette = palettes_.empty() || palettes_.back() != frame.palette;
    const std::size_t cost =
        sizeof(Entry) + indexBytes + (newPalette ? frame.palette.size() * sizeof(gif::Pixel) : 0);
    if (!FrameBudget::Reserve(cost)) {
        Disable();
        return false;
    }
    bytes_ += cost;
    if (newPalette)
        palettes_.push_back(frame.palette);
    return true;
}

FrameView FrameCache::Offer(const gif::Frame& frame) {
    if (!Charge(frame, frame.indices.size()))
        return {};
    return Place(frame);
}

FrameView FrameCache::Place(const gif::Frame& frame) {
    std::uint8_t* indices = frame.indices.empty() ? nullptr : Place(frame.indices.size());
    // The charge is in bytes_ already, so Disable() gives it back along with the rest.
    if (indices == nullptr && !frame.indices.empty()) {
        Disable();
        return {};
    }
    if (!frame.indices.empty())
        std::memcpy(indices, frame.indices.data(), frame.indices.size());
    entries_.push_back({frame.info, std::uint32_t(palettes_.size() - 1), indices,
                        frame.indices.size(), frame.pixels_decoded});
    return At(entries_.size() - 1);
}

FrameView FrameCache::Adopt(const gif::Frame& frame,
                            const std::function<std::unique_ptr<gif::Frame>()>& take) {
    // The whole buffer is kept, so its capacity is charged rather than its size.
    if (!Charge(frame, frame.indices.capacity()))
        return {};
    std::unique_ptr<gif::Frame> owned = take();
    if (owned.get() != &frame)
        return Place(frame); // not the owner's to give: a copy, then
    // The entry points into the buffer of `owned`; moving the unique_ptr below leaves the frame
    // where it is.
    entries_.push_back({owned->info, std::uint32_t(palettes_.size() - 1), owned->indices.data(),
                        owned->indices.size(), owned->pixels_decoded});
    adopted_.push_back(std::move(owned));
    return At(entries_.size() - 1);
}

void FrameCache::Disable() {
    enabled_ = false;
    Release();
}

void FrameCache::Release() {
    FrameBudget::Release(bytes_);
    // Zeroed so that the destructor, running after Disable(), gives nothing back twice.
    bytes_ = 0;
    for (const Block& block : blocks_)
        FreeLarge(block.data, block.size);
    // Swapping with an empty temporary frees the storage too, which clear() need not do.
    std::vector<Block>().swap(blocks_);
    std::vector<std::unique_ptr<gif::Frame>>().swap(adopted_);
    std::deque<Entry>().swap(entries_);
    std::vector<std::vector<gif::Pixel>>().swap(palettes_);
}

} // namespace zoetrel
