// The command line's own event loop, with no toolkit: the order of posted
// tasks, the timers the dialogue switches, and quitting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "cli/event_loop.h"

namespace vpdiag::cli {
namespace {

using namespace std::chrono_literals;

// Tasks from another thread run on the loop's thread, in the order posted,
// and none after Quit; the poster never waits for the loop.
TEST(EventLoop, PostedTasksRunInOrderOnTheLoopsThread) {
    EventLoop loop;
    std::vector<int> seen;
    std::thread::id ranOn;
    std::atomic<bool> lateRan{false};
    std::thread poster([&] {
        for (int i = 0; i < 1000; ++i)
            loop.Post([&seen, &ranOn, i] {
                seen.push_back(i);
                ranOn = std::this_thread::get_id();
            });
        loop.Post([&loop] { loop.Quit(7); });
        loop.Post([&lateRan] { lateRan = true; });
    });
    EXPECT_EQ(loop.Run(), 7);
    poster.join();
    ASSERT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(lateRan);
}

// A single-shot timer fires once; a repeating one until it is stopped; a
// timer stopped, restarted or destroyed inside another's callback behaves.
TEST(EventLoop, TimersFireAsSwitched) {
    EventLoop loop;
    int once = 0, repeated = 0, stoppedEarly = 0;
    LoopTimer single(loop, [&] { ++once; });
    auto victim = std::make_unique<LoopTimer>(loop, [&] { ++stoppedEarly; });
    LoopTimer repeating(loop, [&] {
        if (++repeated == 1) victim.reset();  // due just after: must not fire
        if (repeated == 3) {
            // The single shot has long fired by now.
            loop.Quit(once);
        }
    });
    loop.Post([&] {
        single.Start(1ms, true);
        repeating.Start(5ms);
        victim->Start(6ms, true);
    });
    EXPECT_EQ(loop.Run(), 1);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 3);
    EXPECT_EQ(stoppedEarly, 0);
    EXPECT_FALSE(single.Active());
    EXPECT_TRUE(repeating.Active());
}

// Quit from another thread wakes a loop that waits on nothing.
TEST(EventLoop, QuitFromAnotherThreadWakesAnIdleLoop) {
    EventLoop loop;
    LoopTimer never(loop, [] {});
    loop.Post([&] { never.Start(1h, true); });
    std::thread quitter([&] { loop.Quit(130); });
    EXPECT_EQ(loop.Run(), 130);
    quitter.join();
}

}  // namespace
}  // namespace vpdiag::cli
