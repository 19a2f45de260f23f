// Which frame is due at a moment of playback, from the played delays, loop rule and speed.
#include "gif/gif.h"
#include "platform/playback/animation.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the timing arithmetic that turns elapsed playback time into a frame, a play number and
// the moment of the next change. Each table row feeds one FrameDue() call, which depends only on
// its arguments, so the rows can stand in any order. Further tests cover delays passed through
// gif::played_delay_ms(), the start offsets held by a Timeline, and an empty delay list.
struct DueCase {
    const char* name;
    // 0 repeats without end: at 6,150,000 µs ten plays of 600,000 µs have passed, leaving 150,000
    // µs, which falls in frame 1 of play 10.
    std::uint32_t plays;
    // Percent of normal speed, clamped to 1 to 1000; at 200, the 300 ms before frame 2 pass in 150
    // ms.
    int speed;
    std::int64_t elapsed_us;
    std::size_t frame;
    // Measured from the start of playback, not of the current play; -1 once finished.
    std::int64_t next_due_us;
    bool finished;
    // Counts from 0 and stays on the last play when finished, so two completed plays give 1.
    std::int64_t play;
};

TEST(Timeline, FrameDue) {
    // Frames of 100, 200 and 300 ms: one play lasts 600 ms at speed 100.
    const std::vector<std::uint32_t> delays{100, 200, 300};
    const DueCase cases[] = {
        {"start", 1, 100, 0, 0, 100000, false, 0},
        {"before the first change", 1, 100, 99999, 0, 100000, false, 0},
        {"second frame", 1, 100, 100000, 1, 300000, false, 0},
        {"last frame", 1, 100, 599999, 2, 600000, false, 0},
        {"played once", 1, 100, 600000, 2, -1, true, 0},
        {"negative time", 1, 100, -5, 0, 100000, false, 0},
        {"second play", 2, 100, 650000, 0, 700000, false, 1},
        {"two plays done", 2, 100, 1200000, 2, -1, true, 1},
        {"forever", 0, 100, 6000000 + 150000, 1, 6000000 + 300000, false, 10},
        {"speed 1000", 1, 1000, 10000, 1, 30000, false, 0},
        {"speed 1000 done", 1, 1000, 60000, 2, -1, true, 0},
        {"speed 1", 1, 1, 9999999, 0, 10000000, false, 0},
        {"speed 1 second frame", 1, 1, 10000000, 1, 30000000, false, 0},
        {"speed 0 clamps to 1", 1, 0, 10000000, 1, 30000000, false, 0},
        {"speed 5000 clamps to 1000", 1, 5000, 10000, 1, 30000, false, 0},
        {"speed 200", 1, 200, 150000, 2, 300000, false, 0},
        // 600 ms at speed 300 is 200 ms, although no delay divides evenly: rounding each frame
        // would end the play at 199,999 µs.
        {"speed 300 rounds the play, not each frame", 2, 300, 199999, 2, 200000, false, 0},
        {"speed 300 second play", 2, 300, 200000, 0, 233333, false, 1},
    };
    for (const DueCase& c : cases) {
        SCOPED_TRACE(c.name);
        zoetrel::LoopRule rule;
        rule.plays = c.plays;
        const zoetrel::Due due = zoetrel::FrameDue(delays, rule, c.elapsed_us, c.speed);
        EXPECT_EQ(due.frame, c.frame);
        EXPECT_EQ(due.nextDueUs, c.next_due_us);
        EXPECT_EQ(due.finished, c.finished);
        EXPECT_EQ(due.play, c.play);
    }
}

TEST(Timeline, ShortDelaysPlayAsATenthAtEverySpeed) {
    // A stored delay of 1 hundredth plays as 100 ms, so 10 ms at speed 1000 and 10 s at speed 1.
    const std::vector<std::uint32_t> delays{gif::played_delay_ms(1), gif::played_delay_ms(0)};
    const std::pair<int, std::int64_t> cases[] = {{1, 10000000}, {100, 100000}, {1000, 10000}};
    for (const auto& [speed, frame_us] : cases) {
        SCOPED_TRACE(speed);
        // A frame's end is exclusive: one microsecond earlier still shows frame 0, and the exact
        // moment shows frame 1.
        const zoetrel::Due first =
            zoetrel::FrameDue(delays, zoetrel::LoopRule{0}, frame_us - 1, speed);
        EXPECT_EQ(first.frame, 0u);
        EXPECT_EQ(first.nextDueUs, frame_us);
        EXPECT_EQ(zoetrel::FrameDue(delays, zoetrel::LoopRule{0}, frame_us, speed).frame, 1u);
    }
}

TEST(Timeline, FrameStarts) {
    const std::vector<std::uint32_t> delays{100, 200, 300};
    const zoetrel::Timeline timeline(delays);
    // An index past the end, such as 9, gives the length of the whole play.
    const std::pair<std::size_t, std::uint64_t> cases[] = {{0, 0}, {1, 100}, {2, 300}, {9, 600}};
    for (const auto& [frame, start] : cases) {
        EXPECT_EQ(timeline.StartMs(frame), start) << frame;
    }
    EXPECT_EQ(zoetrel::Timeline().StartMs(3), 0u);
}

TEST(Timeline, NoFramesIsFinished) {
    // With no delays the result is finished at once, even under a rule that otherwise repeats
    // forever.
    const zoetrel::Due due = zoetrel::FrameDue({}, zoetrel::LoopRule{0}, 0, 100);
    EXPECT_TRUE(due.finished);
    EXPECT_EQ(due.nextDueUs, -1);
}

} // namespace
