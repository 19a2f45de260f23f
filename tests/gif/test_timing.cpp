// Timing: the delays a GIF's frames play for.
#include "gif/gif.h"

#include <gtest/gtest.h>

namespace {

TEST(GifTiming, PlayedDelays) {
    const std::pair<std::uint16_t, std::uint32_t> cases[] = {{0, 100},  {1, 100}, {2, 20},
                                                             {10, 100}, {7, 70},  {65535, 655350}};
    for (const auto& [stored, played] : cases) {
        EXPECT_EQ(gif::played_delay_ms(stored), played) << stored;
    }
}

} // namespace
