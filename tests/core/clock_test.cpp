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

}  // namespace
}  // namespace vpdiag::testing
