// The virtual time the unit and the small tester share: it moves only while
// both wait, and a wait on a condition ends at the moment the other side met
// it, not at the next deadline.

#include "clock/lockstep_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;
using vpdiag::LockstepClock;

TEST(LockstepClock, TimeMovesToTheEarliestDeadlineOfAllWaiters) {
    LockstepClock clock;
    LockstepClock::Participant self(clock);
    const auto t0 = clock.Now();
    std::atomic<bool> woke{false};
    clock.Join();
    std::jthread other([&] {
        clock.SleepUntil(t0 + 100ms);
        woke = true;
        clock.Leave();
    });
    // The other thread's longer wait must not carry this one past its deadline.
    clock.SleepUntil(t0 + 30ms);
    EXPECT_EQ(clock.Now(), t0 + 30ms);
    EXPECT_FALSE(woke);
    EXPECT_TRUE(clock.WaitUntil(t0 + 1s, [&] { return woke.load(); }));
    EXPECT_EQ(clock.Now(), t0 + 100ms);
    // Alone now: a wait for what never comes ends at its deadline.
    EXPECT_FALSE(clock.WaitUntil(t0 + 2s, [] { return false; }));
    EXPECT_EQ(clock.Now(), t0 + 2s);
}

TEST(LockstepClock, AConditionMetByTheOtherSideEndsTheWaitAtOnce) {
    LockstepClock clock;
    LockstepClock::Participant self(clock);
    const auto t0 = clock.Now();
    std::atomic<bool> sent{false};
    clock.Join();
    std::jthread other([&] {
        clock.SleepUntil(t0 + 50ms);
        sent = true;  // no notification: its next wait tells the others to look
        clock.SleepUntil(t0 + 500ms);
        clock.Leave();
    });
    EXPECT_TRUE(clock.WaitUntil(t0 + 1s, [&] { return sent.load(); }));
    EXPECT_EQ(clock.Now(), t0 + 50ms);
    clock.SleepUntil(t0 + 1s);  // lets the other thread's wait end before it is joined
}

}  // namespace
