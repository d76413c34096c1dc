/*
 * Time stands still until a wait moves it, from one scheduled action to the next and then to the
 * deadline. The lock is released around each action, so an action may itself read the clock, wait
 * or schedule more.
 */
#include "clock/virtual_clock.h"

#include <utility>

namespace vpdiag {

Clock::time_point VirtualClock::Now() {
    readings_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualClock::SleepUntil(time_point deadline) {
    readings_.fetch_add(1, std::memory_order_relaxed);
    for (;;) {
        std::function<void()> action;
        {
            std::lock_guard lock(mutex_);
            auto next = actions_.begin();
            if (next == actions_.end() || next->first > deadline) {
                if (deadline > now_) now_ = deadline;
                return;
            }
            if (next->first > now_) now_ = next->first;
            // Taken out of the map before it runs, so a wait made inside the action cannot run it
            // again.
            action = std::move(next->second);
            actions_.erase(next);
        }
        action();
    }
}

void VirtualClock::At(time_point at, std::function<void()> action) {
    {
        std::lock_guard lock(mutex_);
        if (at > now_) {
            actions_.emplace(at, std::move(action));
            return;
        }
    }
    action();
}

}  // namespace vpdiag
