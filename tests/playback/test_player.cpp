// The player without a toolkit, on a clock the test sets. Over a GIF: frames due by the deadline
// clock, the loop rule, pause, step, speed and restart, and what its hooks are told. Over a slow
// source of the test's own: it never waits for a frame, composes in slices of time, and hears
// of decoded frames through work posted from another thread, which the test runs itself.
#include "platform/playback/frame_budget.h"
#include "platform/playback/gif_frame_source.h"
#include "platform/playback/player.h"

#include "gif_writer.h"
#include "slow_frame_source.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using zoetrel::Player;
using zoetrel::Rect;

namespace {

constexpr std::int64_t kMs = 1000;
constexpr std::int64_t kRefresh = 16'667;

// What the player told its hooks, and the work it posted (from any thread), which runs only
// when the test says, as the UI thread's event loop would run it.
class HookLog {
public:
    explicit HookLog(const std::int64_t* now) : now_(now) {}

    std::vector<Rect> changed;
    std::vector<std::int64_t> changedAt;
    std::vector<std::int64_t> wakes;
    int playStateChanges = 0;

    Player::Hooks Hooks() {
        Player::Hooks hooks;
        hooks.changed = [this](const Rect& area) {
            changed.push_back(area);
            changedAt.push_back(*now_);
        };
        hooks.playStateChanged = [this] { ++playStateChanges; };
        hooks.wakeAt = [this](std::int64_t at) { wakes.push_back(at); };
        hooks.post = [this](std::function<void()> work) {
            const std::lock_guard lock(mutex_);
            posted_.push_back(std::move(work));
            arrived_.notify_all();
        };
        return hooks;
    }
    std::size_t Posted() {
        const std::lock_guard lock(mutex_);
        return posted_.size();
    }
    /// Waits up to 10 s until `count` pieces of work are waiting to run.
    bool WaitForPosted(std::size_t count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return posted_.size() >= count; });
    }
    void RunPosted() {
        std::vector<std::function<void()>> work;
        {
            const std::lock_guard lock(mutex_);
            work.swap(posted_);
        }
        for (const std::function<void()>& item : work)
            item();
    }

private:
    const std::int64_t* now_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::function<void()>> posted_;
};

// Pixels of the canvas's first row that are painted (not transparent), as a string like "##..".
std::string Painted(const zoetrel::CanvasView& canvas) {
    std::string out;
    for (int x = 0; x < canvas.width; ++x)
        out += (canvas.Row(0)[x] >> 24) != 0 ? '#' : '.';
    return out;
}

// Ticks are manual (the test runs them; NextTick() says when the player wants one) and wait for
// frames still being decoded. Otherwise the player plans its ticks through wakeAt.
enum class Ticks { manual, planned };

// A player on the test's clock. The log outlives the player: posted work refers to it.
struct Fixture {
    std::int64_t now = 0;
    HookLog log{&now};
    Player player{[this] { return now; }, kRefresh, log.Hooks()};

    explicit Fixture(Ticks ticks) {
        if (ticks == Ticks::manual)
            player.SetClockForTesting([this] { return now; });
    }
    void At(std::int64_t us) {
        now = us;
        player.Tick();
    }
    std::string Painted() const { return ::Painted(player.Canvas()); }
};

// Four frames of 100, 200, 300 and 400 ms on a 4 × 1 canvas: they start at 0, 100, 300 and
// 600 ms, and a play lasts 1000 ms. Frame k paints pixel k only and keeps what was there, so the
// canvas shows which frames were composited.
testgif::Gif Strip(int loopCount, int delayScale = 10) {
    testgif::Gif gif;
    gif.width = 4;
    gif.height = 1;
    gif.global_palette = testgif::palette(8);
    gif.loop_count = loopCount;
    for (int k = 0; k < 4; ++k) {
        testgif::Frame frame = testgif::solid(1, 1, std::uint8_t(k + 1), (k + 1) * delayScale);
        frame.left = k;
        frame.disposal = 1;
        gif.frames.push_back(frame);
    }
    return gif;
}

// A player over a GIF file of the test's own.
struct GifFixture : Fixture {
    GifFixture(const std::filesystem::path& path, Ticks ticks) : Fixture(ticks) {
        // Planned ticks still wait for frames, so that what a tick shows does not depend on
        // the reader's threads.
        player.SetWaitForFramesForTesting(true);
        auto source = std::make_unique<zoetrel::GifFrameSource>(
            path, [this] { return now; }, gif::Limits{});
        EXPECT_FALSE(source->Failure()) << source->Failure().detail;
        player.Load(std::move(source));
    }
};

class PlayerOnAGif : public testing::Test {
protected:
    std::filesystem::path Write(const std::string& name, const testgif::Gif& gif) {
        const std::filesystem::path path = folder_ / name;
        testgif::write_file(path, testgif::encode(gif));
        return path;
    }
    std::filesystem::path Forever() { return Write("forever.gif", Strip(0)); }

private:
    testsupport::TempFolder folder_;
};

TEST_F(PlayerOnAGif, ShowsTheFirstFrameStoppedAndReadsTheRestAsItPlays) {
    GifFixture f(Forever(), Ticks::manual);
    EXPECT_EQ(f.player.Canvas().width, 4);
    EXPECT_EQ(f.player.Canvas().height, 1);
    EXPECT_FALSE(f.player.Animate());
    EXPECT_EQ(f.player.FrameCount(), 1);
    EXPECT_FALSE(f.player.AllFramesRead());
    EXPECT_EQ(f.Painted(), "#...");
    f.At(5000 * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 0);
    EXPECT_EQ(f.player.NextTick(), -1);
}

TEST_F(PlayerOnAGif, FramesAreDueByTheDeadlineClock) {
    struct Case {
        const char* name;
        int speed;
        std::int64_t at; ///< after playback started
        int frame;
        int loop;
    };
    const Case cases[] = {
        {"100: first", 100, 99'999, 0, 0},          {"100: second", 100, 100'000, 1, 0},
        {"100: still second", 100, 299'999, 1, 0},  {"100: third", 100, 300'000, 2, 0},
        {"100: last", 100, 999'999, 3, 0},          {"100: second loop", 100, 1'000'000, 0, 1},
        {"100: tenth loop", 100, 9'600'000, 3, 9},  {"1000: first", 1000, 9'999, 0, 0},
        {"1000: second", 1000, 10'000, 1, 0},       {"1000: last", 1000, 60'000, 3, 0},
        {"1000: second loop", 1000, 100'000, 0, 1}, {"1: first", 1, 9'999'999, 0, 0},
        {"1: second", 1, 10'000'000, 1, 0},         {"1: second loop", 1, 100'000'000, 0, 1},
        {"clamped above 1000", 5000, 10'000, 1, 0}, {"0 holds the frame", 0, 50'000'000, 0, 0},
        {"clamped below 0", -7, 50'000'000, 0, 0},
    };
    const std::filesystem::path path = Forever();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifFixture f(path, Ticks::manual);
        f.now = 777;
        f.player.SetSpeed(c.speed);
        EXPECT_EQ(f.player.Speed(), std::clamp(c.speed, 0, 1000));
        f.player.SetAnimate(true);
        f.At(777 + c.at);
        EXPECT_EQ(f.player.CurrentFrame(), c.frame);
        EXPECT_EQ(f.player.CurrentLoop(), c.loop);
        EXPECT_EQ(f.Painted(), std::string(std::size_t(c.frame + 1), '#') +
                                   std::string(std::size_t(3 - c.frame), '.'));
    }
}

// No looping extension plays once; a count of N plays N + 1 times; 0 plays forever. Playback
// ends on the last frame, and then no tick is planned.
TEST_F(PlayerOnAGif, TheLoopRuleStopsOnTheLastFrame) {
    struct Case {
        const char* name;
        int loopCount;
        std::int64_t at;
        int frame;
        int loop;
        bool ended;
    };
    const Case cases[] = {
        {"no loop extension: plays once", -1, 1'500'000, 3, 0, true},
        {"plays once: long after", -1, 99'000'000, 3, 0, true},
        {"count 1: second play", 1, 1'500'000, 2, 1, false},
        {"count 1: after both", 1, 2'000'000, 3, 1, true},
        {"count 1: long after", 1, 99'000'000, 3, 1, true},
        {"count 0: forever", 0, 99'000'000, 0, 99, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifFixture f(Write("loop" + std::to_string(c.loopCount) + ".gif", Strip(c.loopCount)),
                     Ticks::manual);
        f.player.SetAnimate(true);
        f.At(500 * kMs);
        f.At(c.at);
        EXPECT_EQ(f.player.CurrentFrame(), c.frame);
        EXPECT_EQ(f.player.CurrentLoop(), c.loop);
        EXPECT_TRUE(f.player.AllFramesRead());
        EXPECT_EQ(f.player.FrameCount(), 4);
        EXPECT_EQ(f.player.NextTick() < 0, c.ended);
    }
}

TEST_F(PlayerOnAGif, PauseHoldsTheFrameAndResumeGivesItItsWholeDelay) {
    GifFixture f(Forever(), Ticks::manual);
    f.player.SetAnimate(true);
    f.At(350 * kMs); // frame 2, 50 ms into its 300 ms
    f.player.SetPaused(true);
    EXPECT_TRUE(f.player.Paused());
    EXPECT_EQ(f.log.playStateChanges, 1);
    EXPECT_EQ(f.player.NextTick(), -1);
    f.At(90'000 * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 2);
    EXPECT_EQ(f.Painted(), "###.");
    f.player.SetPaused(true); // the same value: nothing happens
    EXPECT_EQ(f.log.playStateChanges, 1);
    f.player.SetPaused(false);
    EXPECT_FALSE(f.player.Paused());
    EXPECT_EQ(f.log.playStateChanges, 2);
    EXPECT_EQ(f.player.NextTick(), (90'000 + 300) * kMs);
    f.At((90'000 + 299) * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 2);
    f.At((90'000 + 300) * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 3);
    // A new speed stops and starts playback again: a paused frame stays held, where it is, and
    // gets its whole delay at the new speed once resumed.
    f.player.SetPaused(true);
    f.player.SetAnimate(false);
    f.player.SetSpeed(200);
    f.player.SetAnimate(true);
    EXPECT_TRUE(f.player.Paused());
    EXPECT_EQ(f.log.playStateChanges, 4);
    EXPECT_EQ(f.player.CurrentFrame(), 3);
    EXPECT_EQ(f.Painted(), "####");
    EXPECT_EQ(f.player.NextTick(), -1);
    f.At(95'000 * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 3);
    f.player.SetPaused(false);
    EXPECT_EQ(f.player.NextTick(), (95'000 + 200) * kMs);
}

// A step pauses and shows exactly what playing shows for the frame stepped to, wrapping at
// both ends, and reports the change once; time then does not move the frame.
TEST_F(PlayerOnAGif, StepsWrapAtBothEnds) {
    struct Case {
        const char* name;
        int from;
        std::vector<int> steps;
        std::vector<int> frames;
    };
    const Case cases[] = {
        {"forward past the last wraps", 2, {1, 1, 1}, {3, 0, 1}},
        {"back past the first wraps", 1, {-1, -1, -1}, {0, 3, 2}},
        {"back and forth", 3, {-1, -1, 1, 1, 1}, {2, 1, 2, 3, 0}},
    };
    const std::int64_t starts[] = {0, 100 * kMs, 300 * kMs, 600 * kMs};
    const std::filesystem::path path = Forever();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifFixture f(path, Ticks::manual);
        f.player.SetAnimate(true);
        f.At(starts[c.from] + 50 * kMs);
        ASSERT_EQ(f.player.CurrentFrame(), c.from);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const int frame = c.frames[i];
            const std::size_t reports = f.log.changed.size();
            const int stateChanges = f.log.playStateChanges;
            f.player.Step(c.steps[i]);
            EXPECT_TRUE(f.player.Paused());
            EXPECT_GT(f.log.playStateChanges, stateChanges);
            EXPECT_EQ(f.player.CurrentFrame(), frame);
            EXPECT_EQ(f.Painted(), std::string(std::size_t(frame + 1), '#') +
                                       std::string(std::size_t(3 - frame), '.'));
            EXPECT_EQ(f.player.CurrentFrameTimeUs(), starts[frame]);
            ASSERT_EQ(f.log.changed.size(), reports + 1);
            const Rect pixel{frame, 0, 1, 1};
            EXPECT_EQ(f.log.changed.back().Intersected(pixel), pixel);
        }
        f.At(f.now + 10'000 * kMs);
        EXPECT_EQ(f.player.CurrentFrame(), c.frames.back());
    }
}

// Before the file has been read to its end, stepping back from the first frame reads it; the
// frame stepped to is reported like any other.
TEST_F(PlayerOnAGif, StepBackFromAFreshFileReadsToTheLast) {
    GifFixture f(Forever(), Ticks::manual);
    EXPECT_FALSE(f.player.AllFramesRead());
    const std::size_t reports = f.log.changed.size();
    f.player.Step(-1);
    EXPECT_TRUE(f.player.AllFramesRead());
    EXPECT_EQ(f.player.FrameCount(), 4);
    EXPECT_EQ(f.player.CurrentFrame(), 3);
    EXPECT_EQ(f.Painted(), "####");
    ASSERT_EQ(f.log.changed.size(), reports + 1);
    EXPECT_EQ(f.log.changed.back(), (Rect{0, 0, 4, 1}));
}

// A new speed keeps the position in the file and times the rest of the frame from there.
TEST_F(PlayerOnAGif, ANewSpeedKeepsThePosition) {
    GifFixture f(Forever(), Ticks::manual);
    f.player.SetAnimate(true);
    f.At(150 * kMs); // 50 ms into the second frame, which lasts 200 ms
    f.player.SetSpeed(200);
    EXPECT_EQ(f.player.CurrentFrame(), 1);
    EXPECT_EQ(f.player.NextTick(), (150 + 75) * kMs);
    f.At((150 + 74) * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 1);
    f.At((150 + 75) * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 2);
    f.player.SetSpeed(0); // stands still where it is
    f.At(90'000 * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 2);
    EXPECT_EQ(f.player.NextTick(), -1);
}

// A loop mode overrides the file's rule, from where playback is.
TEST_F(PlayerOnAGif, LoopModesOverrideTheFilesRule) {
    struct Case {
        const char* name;
        int fileLoops; ///< -1: no looping extension (one play); 0: forever
        zoetrel::LoopMode mode;
        int frame; ///< at 1.5 s
        int loop;
        bool ended;
    };
    const Case cases[] = {
        {"as the file says: once", -1, zoetrel::LoopMode::asFile, 3, 0, true},
        {"as the file says: forever", 0, zoetrel::LoopMode::asFile, 2, 1, false},
        {"endless over a file that plays once", -1, zoetrel::LoopMode::endless, 2, 1, false},
        {"once over a file that loops", 0, zoetrel::LoopMode::once, 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifFixture f(Write("loops.gif", Strip(c.fileLoops)), Ticks::manual);
        f.player.SetLoopMode(c.mode);
        EXPECT_EQ(f.player.GetLoopMode(), c.mode);
        f.player.SetAnimate(true);
        f.At(950 * kMs);
        f.At(1500 * kMs);
        EXPECT_EQ(f.player.CurrentFrame(), c.frame);
        EXPECT_EQ(f.player.CurrentLoop(), c.loop);
        EXPECT_EQ(f.player.NextTick() < 0, c.ended);
    }
}

// Reverse and ping-pong go on from the frame shown once the file is known, each frame for its
// own delay on the same deadline clock, and each canvas exactly what forward play shows for it
// (frame k paints pixels 0 to k).
TEST_F(PlayerOnAGif, DirectionsShowEachFrameForItsOwnDelay) {
    struct Case {
        const char* name;
        zoetrel::Direction direction;
        std::vector<std::pair<std::int64_t, int>> frames; ///< ms after the switch, frame due
    };
    const Case cases[] = {
        {"reverse: the frame shown ends its delay, then the last frame comes",
         zoetrel::Direction::reverse,
         {{50, 0},
          {99, 0},
          {100, 3},
          {499, 3},
          {500, 2},
          {799, 2},
          {800, 1},
          {1000, 0},
          {1100, 3}}},
        {"ping-pong: back from the last frame, the ends shown once",
         zoetrel::Direction::pingPong,
         {{99, 0},
          {100, 1},
          {300, 2},
          {600, 3},
          {1000, 2},
          {1299, 2},
          {1300, 1},
          {1500, 0},
          {1600, 1}}},
        {"forward again", zoetrel::Direction::forward, {{99, 0}, {100, 1}, {300, 2}}},
    };
    const std::filesystem::path path = Forever();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifFixture f(path, Ticks::manual);
        f.player.SetAnimate(true);
        f.At(950 * kMs);  // the first play reads the file forward
        f.At(1050 * kMs); // the second play's first frame, 50 ms into its 100
        ASSERT_EQ(f.player.CurrentFrame(), 0);
        ASSERT_TRUE(f.player.AllFramesRead());
        // Forward again from a direction of its own: first away from it.
        if (c.direction == zoetrel::Direction::forward)
            f.player.SetDirection(zoetrel::Direction::reverse);
        f.player.SetDirection(c.direction);
        EXPECT_EQ(f.player.GetDirection(), c.direction);
        const std::int64_t t0 = 1050 * kMs;
        for (const auto& [ms, frame] : c.frames) {
            SCOPED_TRACE(ms);
            f.At(t0 + ms * kMs);
            EXPECT_EQ(f.player.CurrentFrame(), frame);
            EXPECT_EQ(f.Painted(), std::string(std::size_t(frame + 1), '#') +
                                       std::string(std::size_t(3 - frame), '.'));
        }
    }
}

// Delays as stored: a stored 0 shows its frame for a screen refresh (17 ms here), 10 ms for
// 10 ms; as browsers play them, both are 100 ms. Frames of 0 ms at speed 1000 still tick no
// more than once a refresh.
TEST_F(PlayerOnAGif, StoredDelaysPlayAsTheFileSays) {
    testgif::Gif gif = Strip(0);
    const int storedCs[] = {0, 1, 5, 20};
    for (int k = 0; k < 4; ++k)
        gif.frames[std::size_t(k)].delay_cs = storedCs[k];
    GifFixture f(Write("short.gif", gif), Ticks::manual);
    f.player.SetAnimate(true);
    f.At(350 * kMs); // browsers' delays: 100, 100, 50 and 200 ms
    f.At(450 * kMs); // the second play's first frame, as the last play ends at 450 ms
    ASSERT_EQ(f.player.CurrentFrame(), 0);
    ASSERT_TRUE(f.player.AllFramesRead());
    f.player.SetDelayMode(zoetrel::DelayMode::stored);
    EXPECT_EQ(f.player.GetDelayMode(), zoetrel::DelayMode::stored);
    // From the frame shown: 17, 10, 50 and 200 ms.
    const std::pair<std::int64_t, int> due[] = {{16, 0}, {17, 1},  {26, 1}, {27, 2},
                                                {77, 3}, {276, 3}, {277, 0}};
    for (const auto& [ms, frame] : due) {
        SCOPED_TRACE(ms);
        f.At((450 + ms) * kMs);
        EXPECT_EQ(f.player.CurrentFrame(), frame);
    }
    // As browsers play them again, from the frame shown: 100 ms for the first.
    f.player.SetDelayMode(zoetrel::DelayMode::browsers);
    f.At((727 + 99) * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 0);
    f.At((727 + 100) * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 1);

    testgif::Gif zeros = Strip(0);
    for (testgif::Frame& frame : zeros.frames)
        frame.delay_cs = 0;
    GifFixture z(Write("zeros.gif", zeros), Ticks::manual);
    z.player.SetAnimate(true);
    z.At(450 * kMs);
    z.player.SetDelayMode(zoetrel::DelayMode::stored);
    z.player.SetSpeed(1000);
    int ticks = 0;
    while (z.player.NextTick() >= 0 && z.now < 1450 * kMs && ticks < 1000) {
        z.At(std::max(z.player.NextTick(), z.now));
        ++ticks;
    }
    EXPECT_LE(ticks, 61) << "a second of frames due every 1.7 ms";
    EXPECT_GE(ticks, 55);
}

// The file is mapped: the source reads what another program writes into it. Windows refuses to
// shorten a file while it is mapped, so there a cut fails and changes nothing.
#ifdef _WIN32
constexpr bool kMappedFileCanShrink = false;
#else
constexpr bool kMappedFileCanShrink = true;
#endif

// Another program cuts or rewrites the file while it plays. Frames kept in memory play on; frames
// that would have to be read again cannot come: the canvas keeps what it shows, the player says
// so once and plans no tick, so nothing runs until the user does something.
TEST_F(PlayerOnAGif, AFileChangedUnderItStandsOnWhatItShows) {
    struct Case {
        const char* name;
        bool kept; ///< every frame fits the frame budget
        bool cut;  ///< cut to nothing; otherwise written over with zeros, at the same length
    };
    const Case cases[] = {
        {"cut, frames read again each play", false, true},
        {"written over, frames read again each play", false, false},
        {"cut, every frame kept", true, true},
    };
    const std::size_t budget = zoetrel::FrameBudget::Limit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zoetrel::FrameBudget::SetLimit(c.kept ? budget : 0);
        const std::filesystem::path path = Forever();
        {
            GifFixture f(path, Ticks::manual);
            f.player.SetAnimate(true);
            f.At(1650 * kMs); // the last frame of the second play: the reader is done with it
            ASSERT_EQ(f.player.CurrentLoop(), 1);
            ASSERT_EQ(f.Painted(), "####");
            ASSERT_EQ(f.player.FramesCached(), c.kept);
            const auto size = std::filesystem::file_size(path);
            bool changed = true;
            if (c.cut) {
                std::error_code error;
                std::filesystem::resize_file(path, 0, error);
                // Once every frame is kept the source has let the file go, and Windows cuts it.
                EXPECT_EQ(!error, kMappedFileCanShrink || c.kept) << error.message();
                changed = !error;
            } else {
                std::ofstream over(path, std::ios::binary | std::ios::in | std::ios::out);
                over.write(std::string(std::size_t(size), '\0').data(), std::streamsize(size));
            }
            const int stateChanges = f.log.playStateChanges;
            f.At(2150 * kMs); // the third play's second frame
            const bool lost = !c.kept && changed;
            EXPECT_EQ(f.player.FileLost(), lost);
            if (!lost) {
                EXPECT_EQ(f.Painted(), "##..");
                EXPECT_EQ(f.player.NextTick(), 2300 * kMs);
                continue;
            }
            EXPECT_EQ(f.Painted(), "####");
            EXPECT_EQ(f.player.CurrentFrame(), 3);
            EXPECT_EQ(f.player.NextTick(), -1);
            EXPECT_EQ(f.log.playStateChanges, stateChanges + 1);
            f.At(9000 * kMs);
            EXPECT_EQ(f.Painted(), "####");
            EXPECT_EQ(f.log.playStateChanges, stateChanges + 1);
            f.player.SetPaused(true);
            f.player.SetPaused(false); // resuming cannot read the file either
            f.player.Step(1);
            EXPECT_EQ(f.Painted(), "####");
            EXPECT_EQ(f.player.NextTick(), -1);
        }
        std::filesystem::remove(path);
    }
    zoetrel::FrameBudget::SetLimit(budget);
}

TEST_F(PlayerOnAGif, RestartAndStopStartFromTheFirstFrame) {
    GifFixture f(Forever(), Ticks::manual);
    f.player.Restart(); // not playing: nothing happens
    EXPECT_EQ(f.player.NextTick(), -1);
    f.player.SetAnimate(true);
    f.At(350 * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 2);
    f.player.SetAnimate(true); // the same value: nothing happens
    f.At(360 * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 2);

    f.player.Restart();
    EXPECT_EQ(f.player.CurrentFrame(), 0);
    EXPECT_EQ(f.Painted(), "#...");
    EXPECT_EQ(f.player.NextTick(), (360 + 100) * kMs);
    f.At((360 + 99) * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 0);
    f.At((360 + 100) * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 1);

    // A restart (a new draw size) leaves a paused frame held.
    f.player.SetPaused(true);
    const int stateChanges = f.log.playStateChanges;
    f.player.Restart();
    EXPECT_TRUE(f.player.Paused());
    EXPECT_EQ(f.log.playStateChanges, stateChanges);
    EXPECT_EQ(f.player.CurrentFrame(), 1);
    EXPECT_EQ(f.player.NextTick(), -1);
    f.player.SetPaused(false);
    f.player.Restart();
    EXPECT_EQ(f.player.CurrentFrame(), 0);

    // Stopping forgets the position.
    f.At(f.now + 350 * kMs);
    f.player.SetAnimate(false);
    EXPECT_EQ(f.player.CurrentFrame(), 0);
    EXPECT_EQ(f.Painted(), "#...");
    f.At(f.now + 5000 * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 0);
    EXPECT_EQ(f.player.NextTick(), -1);
}

// With ticks of its own planning the player says through wakeAt when the next frame is due, -1
// when none is, and reports the area each tick changed: the frames drawn and those disposed.
TEST_F(PlayerOnAGif, HooksTellChangesWakeUpsAndPlayState) {
    GifFixture f(Forever(), Ticks::planned);
    const std::vector<Rect> loaded{{0, 0, 4, 1}};
    EXPECT_EQ(f.log.changed, loaded);
    EXPECT_EQ(f.log.wakes.back(), -1);
    constexpr std::int64_t t0 = 777;
    struct Step {
        const char* name;
        std::int64_t at; ///< from t0
        void (*act)(Player&);
        std::int64_t wake; ///< from t0; -1: none
        Rect changed;      ///< empty: no report
        int playStateChanges;
    };
    const Step steps[] = {
        {"started", 0, [](Player& p) { p.SetAnimate(true); }, 100 * kMs, {}, 0},
        {"second frame", 150 * kMs, [](Player& p) { p.Tick(); }, 300 * kMs, {0, 0, 2, 1}, 0},
        {"last frame", 650 * kMs, [](Player& p) { p.Tick(); }, 1000 * kMs, {1, 0, 3, 1}, 0},
        {"paused", 700 * kMs, [](Player& p) { p.SetPaused(true); }, -1, {}, 1},
        {"resumed: the last frame's whole delay",
         5000 * kMs,
         [](Player& p) { p.SetPaused(false); },
         5400 * kMs,
         {},
         2},
        {"speed 1000: the rest of it at ten times",
         5000 * kMs,
         [](Player& p) { p.SetSpeed(1000); },
         5040 * kMs,
         {},
         2},
        // Its first frame is due 10 ms later, but a refresh has to pass since this paint.
        {"the next play starts afresh",
         5040 * kMs,
         [](Player& p) { p.Tick(); },
         5040 * kMs + kRefresh,
         {0, 0, 4, 1},
         2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::size_t reports = f.log.changed.size();
        f.now = t0 + step.at;
        step.act(f.player);
        ASSERT_FALSE(f.log.wakes.empty());
        EXPECT_EQ(f.log.wakes.back(), step.wake < 0 ? -1 : t0 + step.wake);
        EXPECT_EQ(f.player.NextTick(), f.log.wakes.back());
        if (step.changed.Empty()) {
            EXPECT_EQ(f.log.changed.size(), reports);
        } else {
            ASSERT_EQ(f.log.changed.size(), reports + 1);
            EXPECT_EQ(f.log.changed.back(), step.changed);
        }
        EXPECT_EQ(f.log.playStateChanges, step.playStateChanges);
    }
}

// Frames due faster than the screen refreshes: the tick after a paint waits a refresh.
TEST_F(PlayerOnAGif, FramesFasterThanTheRefreshWaitForIt) {
    // Frames of 20, 40, 60 and 80 ms: 2, 4, 6 and 8 ms at speed 1000.
    GifFixture f(Write("quick.gif", Strip(0, 2)), Ticks::planned);
    f.player.SetSpeed(1000);
    f.player.SetAnimate(true);
    EXPECT_EQ(f.log.wakes.back(), 2 * kMs);
    f.now = 2 * kMs;
    f.player.Tick();
    EXPECT_EQ(f.player.CurrentFrame(), 1);
    EXPECT_EQ(f.log.changedAt.back(), 2 * kMs);
    EXPECT_EQ(f.log.wakes.back(), 2 * kMs + kRefresh); // frame 2 is due at 6 ms
}

using testplayback::SlowSource;

// A player over a SlowSource that does not wait for frames still being decoded.
struct SlowFixture : Fixture {
    SlowSource* source = nullptr;

    explicit SlowFixture(const std::vector<std::uint32_t>& delaysMs, int readyAtOpen = -1,
                         Ticks ticks = Ticks::manual)
        : Fixture(ticks) {
        player.SetWaitForFramesForTesting(false);
        auto made = std::make_unique<SlowSource>(delaysMs, &now);
        if (readyAtOpen >= 0)
            made->ready = readyAtOpen;
        source = made.get();
        player.Load(std::move(made));
    }
    /// The decoder finishes `frames` on a thread of its own, which posts to the player while the
    /// player's thread waits for the work to arrive.
    void DecodedOnAnotherThread(int frames) {
        const std::size_t before = log.Posted();
        std::thread decoder([this, frames] { source->MakeReady(frames); });
        EXPECT_TRUE(log.WaitForPosted(before + 1));
        decoder.join();
    }
};

// Opening does not wait for a first frame that is slow to decode: the picture has its size at
// once, and its first frame shows (and is reported) when the posted work runs, playing or not.
TEST(PlayerOnASlowSource, TheFirstFrameShowsWhenItIsDecoded) {
    SlowFixture f({100, 100}, 0);
    EXPECT_EQ(f.player.Canvas().width, 2);
    EXPECT_EQ(f.Painted(), "..");
    EXPECT_TRUE(f.log.changed.empty());
    f.DecodedOnAnotherThread(1);
    EXPECT_EQ(f.log.Posted(), 1u);
    EXPECT_EQ(f.Painted(), ".."); // nothing happens on the decoder's thread
    f.log.RunPosted();
    EXPECT_EQ(f.Painted(), "#.");
    const std::vector<Rect> whole{{0, 0, 2, 1}};
    EXPECT_EQ(f.log.changed, whole);
    EXPECT_EQ(f.player.NextTick(), -1); // not playing
}

TEST(PlayerOnASlowSource, AFrameStillDecodingDoesNotHoldTheTick) {
    SlowFixture f({100, 100, 100, 100, 100, 100});
    f.player.SetAnimate(true);
    f.source->ready = 3;
    f.At(450 * kMs); // frame 4 is due
    EXPECT_EQ(f.player.CurrentFrame(), 2);
    EXPECT_EQ(f.Painted(), "###...");
    EXPECT_EQ(f.player.NextTick(), -1); // the decoder will say when to go on
    f.DecodedOnAnotherThread(6);
    EXPECT_EQ(f.player.NextTick(), -1);
    f.log.RunPosted();
    EXPECT_EQ(f.player.NextTick(), f.now);
    f.At(f.now);
    EXPECT_EQ(f.player.CurrentFrame(), 4);
    EXPECT_EQ(f.Painted(), "#####.");
}

// Each tick composes for 10 ms of the clock and goes on in the next one, asked for at once;
// what it composed shows once a refresh, and the frame due shows when it is reached.
TEST(PlayerOnASlowSource, ComposingStopsAfterItsSliceOfTime) {
    SlowFixture f(std::vector<std::uint32_t>(40, 1000));
    f.player.SetAnimate(true);
    f.source->costUs = 4 * kMs; // three frames end past a slice
    const std::size_t reports = f.log.changed.size();
    f.At(30'000 * kMs); // frame 30 is due
    EXPECT_EQ(f.log.changed.size(), reports + 1);
    for (int tick = 1; tick < 10; ++tick) {
        SCOPED_TRACE(tick);
        EXPECT_EQ(f.player.CurrentFrame(), 3 * tick);
        EXPECT_EQ(f.Painted(), std::string(std::size_t(3 * tick + 1), '#') +
                                   std::string(std::size_t(39 - 3 * tick), '.'));
        ASSERT_EQ(f.player.NextTick(), f.now);
        f.At(f.now);
    }
    EXPECT_EQ(f.player.CurrentFrame(), 30);
    EXPECT_EQ(f.player.CurrentLoop(), 0);
    EXPECT_EQ(f.player.NextTick(), 31'000 * kMs);
    EXPECT_EQ(f.log.changedAt.back(), f.now); // the frame due shows at once
    for (std::size_t i = 1; i + 1 < f.log.changedAt.size(); ++i)
        EXPECT_GE(f.log.changedAt[i] - f.log.changedAt[i - 1], kRefresh) << i;
}

// Behind its clock by more than the rest of a play, the player still shows the frames left in
// it; the next play then starts from its first frame, not somewhere in the middle. It may be
// behind from waiting for a frame, or from a tick that came late.
TEST(PlayerOnASlowSource, APlayerBehindFinishesItsPlayFirst) {
    for (const bool waits : {true, false}) {
        SCOPED_TRACE(waits ? "waiting for a frame" : "a late tick");
        SlowFixture f({100, 100, 100, 100});
        f.player.SetAnimate(true);
        if (waits)
            f.source->ready = 2;
        f.At(250 * kMs);
        EXPECT_EQ(f.player.CurrentFrame(), waits ? 1 : 2);
        f.now = 950 * kMs; // play 2, frame 1 is due by now
        if (waits) {
            f.DecodedOnAnotherThread(4);
            f.log.RunPosted();
            EXPECT_EQ(f.player.NextTick(), f.now);
        }
        f.At(f.now);
        EXPECT_EQ(f.player.CurrentLoop(), 0);
        EXPECT_EQ(f.player.CurrentFrame(), 3);
        EXPECT_EQ(f.Painted(), "####");
        f.At(f.now + 1); // the next play starts at once
        EXPECT_EQ(f.player.CurrentLoop(), 1);
        EXPECT_EQ(f.player.CurrentFrame(), 0);
        f.At(f.now + 100 * kMs);
        EXPECT_EQ(f.player.CurrentFrame(), 1);
    }
}

// With ticks of its own planning, a player waiting for a frame plans none (-1); the decoder's
// posted work runs the tick, which plans the next.
TEST(PlayerOnASlowSource, WaitingForAFramePlansNoTickUntilItIsThere) {
    SlowFixture f({100, 100, 100, 100}, -1, Ticks::planned);
    f.player.SetAnimate(true);
    EXPECT_EQ(f.log.wakes.back(), 100 * kMs);
    f.source->ready = 2;
    f.At(250 * kMs);
    EXPECT_EQ(f.player.CurrentFrame(), 1);
    EXPECT_EQ(f.log.wakes.back(), -1);
    const std::size_t wakes = f.log.wakes.size();
    f.DecodedOnAnotherThread(4);
    EXPECT_EQ(f.log.wakes.size(), wakes);
    f.log.RunPosted();
    EXPECT_EQ(f.player.CurrentFrame(), 2);
    EXPECT_EQ(f.Painted(), "###.");
    EXPECT_EQ(f.log.wakes.back(), 300 * kMs);
}

// A copy of the canvas made on another thread needs a whole frame that stands still: a frame
// half drawn by playing is finished by the next tick first; the hold then keeps ticks and steps
// from composing and wakes nothing, and its end lets them go on.
TEST(PlayerOnASlowSource, AHeldCanvasIsWholeAndStandsStill) {
    for (const Ticks ticks : {Ticks::manual, Ticks::planned}) {
        SCOPED_TRACE(ticks == Ticks::manual ? "manual ticks" : "planned ticks");
        SlowFixture f(std::vector<std::uint32_t>(8, 100), -1, ticks);
        f.source->bands = 4;
        f.source->costUs = 4 * kMs; // three bands fit in a slice, a frame does not
        f.player.SetAnimate(true);
        f.At(350 * kMs);
        ASSERT_TRUE(f.source->FrameHalfDrawn());
        ASSERT_EQ(f.player.NextTick(), f.now);

        std::vector<std::string> held;
        const auto hold = [&](const zoetrel::CanvasView& canvas) {
            held.push_back(Painted(canvas));
        };
        f.player.HoldCanvas(hold);
        EXPECT_TRUE(held.empty());
        f.At(f.now);
        ASSERT_EQ(held, std::vector<std::string>{"##......"});
        EXPECT_FALSE(f.source->FrameHalfDrawn());

        const std::size_t wakes = f.log.wakes.size();
        f.At(f.now + 500 * kMs);
        f.player.Step(1);
        f.player.HoldCanvas(hold); // already held: nothing
        EXPECT_EQ(f.Painted(), "##......");
        EXPECT_FALSE(f.source->FrameHalfDrawn()); // not even a band drawn
        EXPECT_EQ(held.size(), 1u);
        EXPECT_EQ(f.log.wakes.size(), wakes);

        f.player.ReleaseCanvas();
        EXPECT_EQ(f.player.NextTick(), f.now);
        if (ticks == Ticks::planned) {
            EXPECT_EQ(f.log.wakes.back(), f.now);
        }
        for (int tick = 0; tick < 10 && f.player.NextTick() == f.now; ++tick)
            f.At(f.now);
        EXPECT_EQ(f.Painted(), "###....."); // the step, from the frame held
        EXPECT_TRUE(f.player.Paused());

        // Asked for while a step is on its way, a hold gets the frame stepped to.
        f.player.Step(1);
        f.player.HoldCanvas(hold);
        EXPECT_EQ(held.size(), 1u);
        for (int tick = 0; tick < 10 && f.player.NextTick() == f.now; ++tick)
            f.At(f.now);
        EXPECT_EQ(held.back(), "####....");
    }
}

} // namespace

// A step or a stop that needs much composing never holds the UI thread: the command composes
// for a slice and the ticks that follow go on; a step is reported once its frame shows, and a
// further step goes on from the frame on its way.
TEST(PlayerOnASlowSource, StepsAndStopsComposeInSlices) {
    SlowFixture f(std::vector<std::uint32_t>(12, 100));
    f.source->costUs = 4 * kMs; // three frames end past a slice
    f.player.SetAnimate(true);
    f.At(1050 * kMs);
    for (int tick = 0; tick < 20 && f.player.NextTick() == f.now; ++tick)
        f.At(f.now);
    ASSERT_EQ(f.player.CurrentFrame(), 10);

    // Back from frame 10 composes again from the first frame.
    const int states = f.log.playStateChanges;
    f.player.Step(-1);
    EXPECT_LE(f.player.CurrentFrame(), 3);
    EXPECT_EQ(f.log.playStateChanges, states + 1); // paused; the step is still on its way
    EXPECT_EQ(f.player.NextTick(), f.now);
    f.player.Step(-1);
    for (int tick = 0; tick < 20 && f.player.NextTick() == f.now; ++tick)
        f.At(f.now);
    EXPECT_EQ(f.player.CurrentFrame(), 8);
    EXPECT_EQ(f.Painted(), "#########...");
    EXPECT_EQ(f.log.playStateChanges, states + 2);
    EXPECT_EQ(f.player.NextTick(), -1);

    // Stopping composes nothing at once; the first frame shows from the next tick on.
    f.player.SetPaused(false);
    f.player.SetAnimate(false);
    EXPECT_EQ(f.player.CurrentFrame(), 8);
    EXPECT_EQ(f.player.NextTick(), f.now);
    f.At(f.now);
    EXPECT_EQ(f.player.CurrentFrame(), 0);
    EXPECT_EQ(f.Painted(), "#...........");
    EXPECT_EQ(f.player.NextTick(), -1);
}
