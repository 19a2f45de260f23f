// PlaybackClock alone, with plain numbers: file time, speed changes, and the next tick's plan.
#include "platform/playback_clock.h"

#include <QtTest>

using zoetrel::PlaybackClock;

namespace {
// One refresh of 16 ms in microseconds, the unit of the clock's times in these tests.
constexpr qint64 kRefresh = 16'000;

// `nextDueUs` is in file time, and a negative value means no frame follows. Fields not set here
// keep their defaults.
gif::Due DueAt(std::int64_t nextDueUs, std::int64_t play = 0) {
    gif::Due due;
    due.play = play;
    due.next_due_us = nextDueUs;
    return due;
}
} // namespace

class TestPlaybackClock : public QObject {
    Q_OBJECT

private slots:
    // File time is wall time × speed / 100. At speed 1, a second of wall time (1'000'000) gives
    // 10'000.
    void fileTimeFollowsTheSpeed_data() {
        QTest::addColumn<int>("speed");
        QTest::addColumn<qint64>("wall");
        QTest::addColumn<qint64>("file");
        QTest::newRow("100") << 100 << 1'000LL << 1'000LL;
        QTest::newRow("1000") << 1000 << 1'000LL << 10'000LL;
        QTest::newRow("1") << 1 << 1'000'000LL << 10'000LL;
        QTest::newRow("0 stands still") << 0 << 9'000'000LL << 0LL;
        // Unclamped, speed 4000 would give 40'000 here.
        QTest::newRow("clamped to 1000") << 4000 << 1'000LL << 10'000LL;
    }
    void fileTimeFollowsTheSpeed() {
        QFETCH(int, speed);
        QFETCH(qint64, wall);
        QFETCH(qint64, file);
        PlaybackClock clock(kRefresh);
        // Starting at 500 instead of 0 exposes a result that forgets to subtract the start. The
        // speed is set at the same instant, so no file time passes at the old one.
        clock.Start(500);
        clock.SetSpeed(speed, 500);
        QCOMPARE(clock.Elapsed(500 + wall), file);
        // Asks the clock for its speed, not the row. At 0 no wall time ever reaches a later file
        // position, and -1 says so.
        if (clock.Speed() > 0)
            QCOMPARE(clock.WallTimeOf(file), 500 + wall);
        else
            QCOMPARE(clock.WallTimeOf(file), -1);
    }

    // A new speed keeps the position reached and times the rest from there.
    void aNewSpeedKeepsThePosition() {
        PlaybackClock clock(kRefresh);
        clock.Start(0);
        // The first 150'000 pass at speed 100. At 200 the next 25'000 of wall time add 50'000,
        // giving 200'000, and the 150'000 still missing to 300'000 take 75'000, ending at 225'000.
        clock.SetSpeed(200, 150'000);
        QCOMPARE(clock.Elapsed(150'000), 150'000);
        QCOMPARE(clock.Elapsed(175'000), 200'000);
        QCOMPARE(clock.WallTimeOf(300'000), 225'000);
    }

    // `nextDue` is file time and the others are wall time. At speed 100 from 0 they agree until
    // the clock is made to wait.
    void nextTickPlans_data() {
        QTest::addColumn<qint64>("nextDue");
        QTest::addColumn<qint64>("lastPaint");
        QTest::addColumn<qint64>("readingUs");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("tick");
        // Speed 100, started at 0; a loop of 1 s, known, playing forever.
        QTest::newRow("on its deadline") << 100'000LL << 0LL << 0LL << 10'000LL << 100'000LL;
        QTest::newRow("held to a refresh after the last paint")
            << 5'000LL << 0LL << 0LL << 1'000LL << kRefresh;
        QTest::newRow("late without reading: no pause")
            << 100'000LL << 0LL << 0LL << 300'000LL << 100'000LL;
        // The tick is 30'000 late and reading took 50'000, which covers all of it, so the deadline
        // moves by 30'000.
        QTest::newRow("late by reading: the clock waits")
            << 100'000LL << 0LL << 50'000LL << 130'000LL << 130'000LL;
        // Only 20'000 of the 90'000 spent reading made the tick late, so the result is 120'000,
        // not 190'000.
        QTest::newRow("reading longer than the lateness: only the lateness")
            << 100'000LL << 0LL << 90'000LL << 120'000LL << 120'000LL;
        // A refresh after the last paint is 996'000. Painting then would push the next paint to
        // 1'012'000, past the loop start at 1'000'000.
        QTest::newRow("just before a loop start: waits for it")
            << 990'000LL << 980'000LL << 0LL << 985'000LL << 1'000'000LL;
    }
    void nextTickPlans() {
        QFETCH(qint64, nextDue);
        QFETCH(qint64, lastPaint);
        QFETCH(qint64, readingUs);
        QFETCH(qint64, now);
        QFETCH(qint64, tick);
        PlaybackClock clock(kRefresh);
        clock.Start(0);
        clock.Painted(lastPaint);
        PlaybackClock::TickFacts facts;
        facts.due = DueAt(nextDue);
        facts.loopLengthMs = 1000;
        facts.loopsKnown = true;
        facts.plays = 0;
        facts.readingUs = readingUs;
        facts.now = now;
        QCOMPARE(clock.NextTick(facts), tick);
    }

    // Loops shorter than two refreshes are not held for their starts, or only first frames
    // would show.
    void shortLoopsAreNotHeldForTheirStarts() {
        PlaybackClock clock(kRefresh);
        clock.Start(0);
        clock.SetSpeed(1000, 0);
        clock.Painted(0);
        PlaybackClock::TickFacts facts;
        // At speed 1000 this is due after 2'000 of wall time, so the refresh after the last paint
        // decides the tick.
        facts.due = DueAt(20'000);
        facts.loopLengthMs = 24; // 2.4 ms a loop at speed 1000
        facts.loopsKnown = true;
        facts.plays = 0;
        QCOMPARE(clock.NextTick(facts), kRefresh);
    }

    void endedPlaybackPlansNoTick() {
        PlaybackClock clock(kRefresh);
        clock.Start(0);
        PlaybackClock::TickFacts facts;
        facts.due = DueAt(-1);
        QCOMPARE(clock.NextTick(facts), -1);
        facts.due = DueAt(100'000);
        // The deadline is still valid here, so the finished flag alone must stop the ticks.
        facts.due.finished = true;
        QCOMPARE(clock.NextTick(facts), -1);
        // Cleared again so that speed 0 is the only reason left for the last -1.
        facts.due.finished = false;
        clock.SetSpeed(0, 0);
        QCOMPARE(clock.NextTick(facts), -1);
    }
};

// No application object is created: the tests pass every time in as a number and need no event
// loop.
QTEST_APPLESS_MAIN(TestPlaybackClock)
#include "test_playback_clock.moc"
