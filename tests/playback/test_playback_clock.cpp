// PlaybackClock alone, with plain numbers: file time, speed changes, and the next tick's plan.
#include "platform/playback/playback_clock.h"

#include <gtest/gtest.h>

using zoetrel::PlaybackClock;

namespace {

// Times in these tests are whole microseconds, so this is 16 ms, the shortest gap the clock leaves
// between a paint and the next tick.
constexpr std::int64_t kRefresh = 16'000;

zoetrel::Due DueAt(std::int64_t nextDueUs, std::int64_t play = 0) {
    zoetrel::Due due;
    due.play = play;
    due.nextDueUs = nextDueUs;
    return due;
}

// File time is wall time × speed / 100: 1'000 µs at speed 1000 gives 10'000, and at speed 1 it
// takes 1'000'000 µs to get as far.
TEST(PlaybackClock, FileTimeFollowsTheSpeed) {
    struct Case {
        const char* name;
        int speed;
        std::int64_t wall;
        std::int64_t file;
    };
    const Case cases[] = {
        {"100", 100, 1'000, 1'000},
        {"1000", 1000, 1'000, 10'000},
        {"1", 1, 1'000'000, 10'000},
        {"0 stands still", 0, 9'000'000, 0},
        {"clamped to 1000", 4000, 1'000, 10'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackClock clock(kRefresh);
        // A start other than 0 keeps elapsed time and absolute time apart: mixing them up would be
        // off by 500.
        clock.Start(500);
        clock.SetSpeed(c.speed, 500);
        EXPECT_EQ(clock.Elapsed(500 + c.wall), c.file);
        // At speed 0 file time stands still, so no wall time can be given for a position and the
        // answer is -1.
        if (clock.Speed() > 0)
            EXPECT_EQ(clock.WallTimeOf(c.file), 500 + c.wall);
        else
            EXPECT_EQ(clock.WallTimeOf(c.file), -1);
    }
}

// A new speed keeps the position reached and times the rest from there.
TEST(PlaybackClock, ANewSpeedKeepsThePosition) {
    PlaybackClock clock(kRefresh);
    clock.Start(0);
    // The first 150'000 µs ran at speed 100. After that 25'000 µs of wall time add 50'000 of file
    // time, and the 150'000 left to 300'000 take 75'000, which ends at 225'000.
    clock.SetSpeed(200, 150'000);
    EXPECT_EQ(clock.Elapsed(150'000), 150'000);
    EXPECT_EQ(clock.Elapsed(175'000), 200'000);
    EXPECT_EQ(clock.WallTimeOf(300'000), 225'000);
}

// In the last case a refresh after the paint at 980'000 is 996'000. Painting then would hold the
// new loop's first frame until 1'012'000, so the tick moves on to the loop start at 1'000'000.
TEST(PlaybackClock, NextTickPlans) {
    struct Case {
        const char* name;
        std::int64_t nextDue;
        std::int64_t lastPaint;
        std::int64_t readingUs;
        std::int64_t now;
        std::int64_t tick;
    };
    // Speed 100, started at 0; a loop of 1 s, known, playing forever.
    const Case cases[] = {
        {"on its deadline", 100'000, 0, 0, 10'000, 100'000},
        {"held to a refresh after the last paint", 5'000, 0, 0, 1'000, kRefresh},
        {"late without reading: no pause", 100'000, 0, 0, 300'000, 100'000},
        {"late by reading: the clock waits", 100'000, 0, 50'000, 130'000, 130'000},
        {"reading longer than the lateness: only the lateness", 100'000, 0, 90'000, 120'000,
         120'000},
        {"just before a loop start: waits for it", 990'000, 980'000, 0, 985'000, 1'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackClock clock(kRefresh);
        clock.Start(0);
        clock.Painted(c.lastPaint);
        PlaybackClock::TickFacts facts;
        facts.due = DueAt(c.nextDue);
        facts.loopLengthMs = 1000;
        facts.loopsKnown = true;
        facts.plays = 0;
        facts.readingUs = c.readingUs;
        facts.now = c.now;
        EXPECT_EQ(clock.NextTick(facts), c.tick);
    }
}

// Loops shorter than two refreshes are not held for their starts, or only first frames would
// show.
TEST(PlaybackClock, ShortLoopsAreNotHeldForTheirStarts) {
    PlaybackClock clock(kRefresh);
    clock.Start(0);
    clock.SetSpeed(1000, 0);
    clock.Painted(0);
    PlaybackClock::TickFacts facts;
    // The deadline is in file time: 20'000 µs at speed 1000 is 2'000 of wall time, so the refresh
    // after the paint at 0 decides.
    facts.due = DueAt(20'000);
    facts.loopLengthMs = 24; // 2.4 ms a loop at speed 1000
    facts.loopsKnown = true;
    facts.plays = 0;
    EXPECT_EQ(clock.NextTick(facts), kRefresh);
}

TEST(PlaybackClock, EndedPlaybackPlansNoTick) {
    PlaybackClock clock(kRefresh);
    clock.Start(0);
    PlaybackClock::TickFacts facts;
    facts.due = DueAt(-1);
    EXPECT_EQ(clock.NextTick(facts), -1);
    facts.due = DueAt(100'000);
    facts.due.finished = true;
    EXPECT_EQ(clock.NextTick(facts), -1);
    // Cleared so that speed 0 alone accounts for the last -1.
    facts.due.finished = false;
    clock.SetSpeed(0, 0);
    EXPECT_EQ(clock.NextTick(facts), -1);
}

} // namespace
