// Large blocks from the Windows memory manager: zeroed, writable to the last byte, and nullptr
// (no exception) when the system refuses the size.
#include "platform/sys/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using zoetrel::AllocateLarge;
using zoetrel::FreeLarge;

TEST(LargeMemory, BlocksAreZeroedAndWritableToTheEnd) {
    constexpr std::size_t page = 4096;
    for (const std::size_t bytes : {std::size_t{1}, page, page + 1, (std::size_t{64} << 20) + 3}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<std::uint8_t*>(AllocateLarge(bytes));
        ASSERT_NE(block, nullptr);
        for (std::size_t i = 0; i < bytes; i += page) {
            EXPECT_EQ(block[i], 0u);
        }
        EXPECT_EQ(block[bytes - 1], 0u);
        for (std::size_t i = 0; i < bytes; i += page) {
            block[i] = static_cast<std::uint8_t>(i / page + 1);
        }
        block[bytes - 1] = 0xa5;
        for (std::size_t i = 0; i + 1 < bytes; i += page) {
            EXPECT_EQ(block[i], static_cast<std::uint8_t>(i / page + 1));
        }
        EXPECT_EQ(block[bytes - 1], 0xa5);
        FreeLarge(block, bytes);
    }
}

TEST(LargeMemory, RefusedSizeGivesNull) {
    const std::size_t absurd = std::numeric_limits<std::size_t>::max() / 2;
    EXPECT_EQ(AllocateLarge(absurd), nullptr);
    FreeLarge(nullptr, absurd); // a refused block may be handed back as it came
}

} // namespace
