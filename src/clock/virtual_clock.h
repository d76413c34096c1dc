// Virtual time for tests and the fuzzer: a wait moves the time on at once, so
// a 500 ms wake-up or a 50 ms block wait costs nothing, and a byte can be made
// to arrive at an exact millisecond of a poll.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "clock/clock.h"

namespace vpdiag {

class VirtualClock final : public Clock {
  public:
    // Starts at an arbitrary, fixed point, well away from zero.
    VirtualClock() : now_(time_point(std::chrono::hours(1))) {}

    time_point Now() override;
    // Moves the time on to `deadline` (if it lies ahead), running every action
    // scheduled up to it in time order, each at its own time.
    void SleepUntil(time_point deadline) override;

    void Advance(duration d) { SleepUntil(Now() + d); }
    // Runs `action` when the time reaches `at` (at once if it has). Actions
    // run on the thread that moves the time, without the clock's lock.
    void At(time_point at, std::function<void()> action);
    // Readings taken so far, to show that a wait read the clock as it should.
    std::uint64_t Readings() const { return readings_.load(); }

  private:
    std::mutex mutex_;
    time_point now_;                                            // guarded by mutex_
    std::multimap<time_point, std::function<void()>> actions_;  // guarded by mutex_
    std::atomic<std::uint64_t> readings_{0};
};

}  // namespace vpdiag
