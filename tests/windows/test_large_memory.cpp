// Large blocks from the Windows memory manager: zeroed, writable to the last byte, committed only
// where written (on any thread, and by a file read into them), and nullptr (no exception) when the
// system refuses the size.
#include "platform/sys/large_memory.h"
#include "platform/sys/regular_file.h"

#include "temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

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

// The bytes of the block at `offset`..`offset + bytes` that are committed.
std::size_t CommittedBytes(const std::uint8_t* block, std::size_t offset, std::size_t bytes) {
    std::size_t committed = 0;
    for (std::size_t at = offset; at < offset + bytes;) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(block + at, &info, sizeof info) == 0)
            break;
        const auto regionEnd = static_cast<std::size_t>(
            static_cast<const std::uint8_t*>(info.BaseAddress) + info.RegionSize - block);
        const std::size_t end = std::min(regionEnd, offset + bytes);
        if (info.State == MEM_COMMIT)
            committed += end - at;
        at = end;
    }
    return committed;
}

TEST(LargeMemory, OnlyWhatIsWrittenIsCommitted) {
    constexpr std::size_t bytes = std::size_t{32} << 20;
    constexpr std::size_t run = 64 * 1024;
    auto* block = static_cast<std::uint8_t*>(AllocateLarge(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(CommittedBytes(block, 0, bytes), 0u);
    // Two threads write far apart, at once.
    std::thread first([block] { block[5 * run + 7] = 1; });
    std::thread second([block] { block[bytes - 1] = 2; });
    first.join();
    second.join();
    EXPECT_EQ(CommittedBytes(block, 0, bytes), 2 * run);
    EXPECT_EQ(CommittedBytes(block, 5 * run, run), run);
    EXPECT_EQ(block[5 * run + 7], 1u);
    EXPECT_EQ(block[bytes - 1], 2u);
    EXPECT_EQ(block[5 * run], 0u);
    FreeLarge(block, bytes);
}

// The system's read does not fault pages in by itself: reading a file into a fresh block works.
TEST(LargeMemory, AFileIsReadIntoAFreshBlock) {
    const testsupport::TempFolder folder;
    std::string content(3 * 1024 * 1024 + 11, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + 1);
    std::ofstream(folder / "a.gif", std::ios::binary) << content;
    zoetrel::RegularFile file = zoetrel::RegularFile::Open(folder / "a.gif");
    ASSERT_TRUE(file.IsOpen());
    auto* block = static_cast<std::uint8_t*>(AllocateLarge(content.size()));
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(file.ReadAll(block)) << file.Reason();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), content.size()), content);
    FreeLarge(block, content.size());
}

TEST(LargeMemory, RefusedSizeGivesNull) {
    const std::size_t absurd = std::numeric_limits<std::size_t>::max() / 2;
    EXPECT_EQ(AllocateLarge(absurd), nullptr);
    FreeLarge(nullptr, absurd); // a refused block may be handed back as it came
}

} // namespace
