// Virtual time shared by threads that wait on each other, such as the
// simulated unit on its thread and a tester on another. The time moves on
// only while every participant waits, and then only to the earliest deadline
// among them: no side's wait can jump past a byte the other is about to send.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "clock/clock.h"

namespace vpdiag {

class LockstepClock final : public Clock {
  public:
    // Starts at an arbitrary, fixed point, well away from zero.
    LockstepClock() : now_(time_point(std::chrono::hours(1))) {}

    time_point Now() override;
    void SleepUntil(time_point deadline) override;

    // Waits until `ready()` holds (true) or the time reaches `deadline`
    // (false). Only participants wait. `ready` runs on the waiting thread
    // without the clock's lock; it may read what other participants change and
    // must not wait itself. Entering a wait tells the other waiters to look at
    // their conditions again: a participant changes shared state only while it
    // runs, and every run ends in a wait (or in Leave).
    bool WaitUntil(time_point deadline, const std::function<bool()>& ready);

    // One more thread the time waits for (counted from the call, so a thread
    // joins before it starts); Leave as it ends.
    void Join();
    void Leave();
    // Makes every waiter look at its condition again, for a change made by a
    // thread that takes no part (a stop request).
    void Wake();

    // The calling thread takes part for the object's lifetime.
    class Participant {
      public:
        explicit Participant(LockstepClock& clock) : clock_(clock) { clock_.Join(); }
        ~Participant() { clock_.Leave(); }
        Participant(const Participant&) = delete;
        Participant& operator=(const Participant&) = delete;

      private:
        LockstepClock& clock_;
    };

  private:
    struct Waiter {
        time_point deadline;
        std::uint64_t generation;  // the state it last looked at
    };
    // Moves the time to the earliest deadline when every participant waits on
    // the current state.
    void AdvanceIfAllWaitLocked();

    std::mutex mutex_;
    std::condition_variable changed_;
    time_point now_;                      // guarded by mutex_
    std::uint64_t generation_ = 0;        // guarded by mutex_; bumped by every change
    int participants_ = 0;                // guarded by mutex_
    std::vector<const Waiter*> waiters_;  // guarded by mutex_
};

}  // namespace vpdiag
