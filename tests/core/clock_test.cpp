// The clock's contract: a wait lasts at least its whole milliseconds and ends
// at the first reading past them; virtual time moves only by waits.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "clock/clock.h"
#include "clock/virtual_clock.h"

namespace vpdiag::testing {
namespace {

using namespace std::chrono_literals;

TEST(VirtualClockTest, WaitMsMovesTimeByExactlyItsMilliseconds) {
    VirtualClock clock;
    const auto t0 = clock.Now();
    clock.WaitMs(0);
    EXPECT_EQ(clock.Now(), t0);
    clock.WaitMs(1);
    EXPECT_EQ(clock.Now() - t0, 1ms);
    clock.WaitMs(500);
    EXPECT_EQ(clock.Now() - t0, 501ms);
}

TEST(VirtualClockTest, WaitMsZeroTakesOneReading) {
    VirtualClock clock;
    const auto before = clock.Readings();
    clock.WaitMs(0);
    EXPECT_EQ(clock.Readings() - before, 1u);
}

TEST(VirtualClockTest, ActionsRunInTimeOrderAtTheirOwnTime) {
    VirtualClock clock;
    const auto t0 = clock.Now();
    std::vector<std::pair<int, Clock::duration>> ran;
    clock.At(t0 + 7ms, [&] { ran.emplace_back(2, clock.Now() - t0); });
    clock.At(t0 + 3ms, [&] { ran.emplace_back(1, clock.Now() - t0); });
    clock.At(t0 + 20ms, [&] { ran.emplace_back(3, clock.Now() - t0); });
    clock.WaitMs(10);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], std::make_pair(1, Clock::duration(3ms)));
    EXPECT_EQ(ran[1], std::make_pair(2, Clock::duration(7ms)));
    EXPECT_EQ(clock.Now() - t0, 10ms);
    // An action for a time already passed runs at once.
    clock.At(t0, [&] { ran.emplace_back(4, clock.Now() - t0); });
    EXPECT_EQ(ran.back().first, 4);
}

// The tool's clock, sleeping or spinning: never short of the wait.
class SteadyClockTest : public ::testing::TestWithParam<bool> {};

TEST_P(SteadyClockTest, WaitMsLastsAtLeastItsMilliseconds) {
    SteadyClock clock(GetParam());
    for (std::uint16_t ms : {0, 1, 2, 5}) {
        const auto t0 = std::chrono::steady_clock::now();
        clock.WaitMs(ms);
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(ms)) << ms;
    }
}

INSTANTIATE_TEST_SUITE_P(SleepOrSpin, SteadyClockTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SpinOnly" : "Sleeping"; });

// The spin after a sleep follows how late the sleeps wake: wider at once,
// narrower only over many quiet sleeps, never past its bounds.
TEST(SteadyClockMargin, WidensAtOnceAndNarrowsSlowly) {
    using std::chrono::microseconds;
    const auto next = [](microseconds margin, microseconds late) {
        return SteadyClock::NextSpinMargin(margin, late, SteadyClock::kDefaultSpinMargin);
    };
    EXPECT_EQ(next(microseconds(60), microseconds(100)), microseconds(150));
    EXPECT_EQ(next(microseconds(60), microseconds(900)), SteadyClock::kDefaultSpinMargin);
    // One early wake takes little off.
    EXPECT_GT(next(microseconds(200), microseconds(0)), microseconds(195));
    // Hundreds of sleeps 40 us late bring it to half as much again.
    Clock::duration margin = SteadyClock::kDefaultSpinMargin;
    for (int i = 0; i < 1000; ++i)
        margin = next(std::chrono::duration_cast<microseconds>(margin), microseconds(40));
    EXPECT_LT(margin, microseconds(62));
    EXPECT_GE(margin, microseconds(60));
    // Never below the floor, even for sleeps that wake on the dot.
    for (int i = 0; i < 1000; ++i)
        margin = next(std::chrono::duration_cast<microseconds>(margin), microseconds(0));
    EXPECT_GE(margin, SteadyClock::kMinSpinMargin);
}

}  // namespace
}  // namespace vpdiag::testing
