// The process's one account for decoded frames: what fits is taken whole, what does not is
// refused and takes nothing, and a new limit applies to reservations from then on.
#include "platform/playback/frame_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

using zoetrel::FrameBudget;

namespace {

// As a limit this leaves the sum itself as the only obstacle: with 10 held, adding kHuge - 9 wraps
// to 0, which a plain "held + bytes <= limit" test would let through.
constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();

// Each test starts with nothing held and leaves the default limit behind.
class FrameBudgetTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(FrameBudget::Used(), 0u);
        saved_ = FrameBudget::Limit();
    }
    // The account is static and outlives the fixture, so a limit left behind would reach the next
    // test and could fail the one that reads the default.
    void TearDown() override {
        FrameBudget::SetLimit(saved_);
        EXPECT_EQ(FrameBudget::Used(), 0u);
    }

private:
    std::size_t saved_ = 0;
};

TEST_F(FrameBudgetTest, TheDefaultLimitIsHalfAGibibyte) {
    EXPECT_EQ(FrameBudget::Limit(), std::size_t{512} << 20);
}

enum class Op { reserve, release, setLimit };

// The meaning of bytes follows op: an amount to take or give back, or for setLimit the new limit
// itself. used is the total held, not the change.
struct Step {
    Op op;
    std::size_t bytes;
    std::size_t used;     ///< held after the step
    bool granted = false; ///< Op::reserve only
};

struct Case {
    const char* name;
    std::size_t limit;
    std::vector<Step> steps;
};

TEST_F(FrameBudgetTest, ReservationsWithinTheLimit) {
    using enum Op;
    // Steps within a case build on each other. In the lowered limit case, 800 stay held under a
    // limit of 500, so even 1 byte is refused; releasing 400 leaves 400, and then 100 more fits
    // exactly.
    const Case cases[] = {
        {"up to the limit exactly",
         1000,
         {{reserve, 600, 600, true},
          {reserve, 400, 1000, true},
          {reserve, 1, 1000, false},
          {reserve, 0, 1000, true},
          {release, 1000, 0}}},
        {"a refusal takes nothing",
         1000,
         {{reserve, 1001, 0, false},
          {reserve, 999, 999, true},
          {reserve, 2, 999, false},
          {release, 999, 0}}},
        {"what is given back makes room",
         100,
         {{reserve, 70, 70, true},
          {reserve, 40, 70, false},
          {release, 30, 40},
          {reserve, 40, 80, true},
          {reserve, 20, 100, true},
          {release, 100, 0}}},
        {"a lower limit keeps what is held and refuses more",
         1000,
         {{reserve, 800, 800, true},
          {setLimit, 500, 800},
          {reserve, 1, 800, false},
          {release, 400, 400},
          {reserve, 100, 500, true},
          {reserve, 1, 500, false},
          {release, 500, 0}}},
        {"a higher limit lets more in from then on",
         100,
         {{reserve, 100, 100, true},
          {reserve, 50, 100, false},
          {setLimit, 150, 100},
          {reserve, 50, 150, true},
          {release, 150, 0}}},
        {"a size that wraps the count around is refused",
         kHuge,
         {{reserve, 10, 10, true},
          {reserve, kHuge - 9, 10, false},
          {reserve, kHuge, 10, false},
          {release, 10, 0}}},
        {"no room at all", 0, {{reserve, 1, 0, false}, {reserve, 0, 0, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameBudget::SetLimit(c.limit);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = c.steps[i];
            switch (step.op) {
            case reserve:
                EXPECT_EQ(FrameBudget::Reserve(step.bytes), step.granted);
                break;
            case release:
                FrameBudget::Release(step.bytes);
                break;
            case setLimit:
                FrameBudget::SetLimit(step.bytes);
                EXPECT_EQ(FrameBudget::Limit(), step.bytes);
                break;
            }
            // Checked after refusals too, so a refused reservation that still changed the count is
            // caught.
            EXPECT_EQ(FrameBudget::Used(), step.used);
        }
        // Each case's steps end at 0 by themselves; this matters when an expectation failed, so
        // that the next case still starts with nothing held.
        FrameBudget::Release(FrameBudget::Used());
    }
}

// Readers of several pictures reserve at once: together they never hold more than the limit,
// and all of it comes back.
TEST_F(FrameBudgetTest, ThreadsTogetherNeverHoldMoreThanTheLimit) {
    constexpr std::size_t kChunk = 1000;
    // Room for three chunks among four threads, so a fourth chunk held at the same moment would
    // break the limit.
    constexpr std::size_t kLimit = 3 * kChunk;
    FrameBudget::SetLimit(kLimit);
    std::atomic<bool> over{false};
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20'000; ++i) {
                // A refusal took nothing, so the thread must skip the release below or it would
                // give back another's bytes.
                if (!FrameBudget::Reserve(kChunk))
                    continue;
                ++granted;
                // Read while this thread still holds its chunk. The flag is only ever set to true,
                // so one sighting by any thread is kept.
                if (FrameBudget::Used() > kLimit)
                    over = true;
                FrameBudget::Release(kChunk);
            }
        });
    }
    // The threads use the locals above by reference, so they must end before the results are read
    // and the locals go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(over);
    // Without a single grant the limit check would never have run and the test would prove
    // nothing.
    EXPECT_GT(granted, 0);
    EXPECT_EQ(FrameBudget::Used(), 0u);
}

} // namespace
