#include "clock/lockstep_clock.h"

#include <algorithm>

namespace vpdiag {

Clock::time_point LockstepClock::Now() {
    std::lock_guard lock(mutex_);
    return now_;
}

void LockstepClock::SleepUntil(time_point deadline) {
    WaitUntil(deadline, [] { return false; });
}

bool LockstepClock::WaitUntil(time_point deadline, const std::function<bool()>& ready) {
    std::unique_lock lock(mutex_);
    // What this thread did since its last wait may be what another waits for.
    ++generation_;
    changed_.notify_all();
    for (;;) {
        const std::uint64_t seen = generation_;
        lock.unlock();
        const bool done = ready();
        lock.lock();
        if (done) return true;
        if (now_ >= deadline) return false;
        if (generation_ != seen) continue;  // changed while we looked: look again
        const Waiter self{deadline, seen};
        waiters_.push_back(&self);
        AdvanceIfAllWaitLocked();
        changed_.wait(lock, [&] { return generation_ != seen; });
        waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));
    }
}

void LockstepClock::AdvanceIfAllWaitLocked() {
    // A waiter that has not looked at the latest state yet may still be about
    // to run: only those that have count.
    int waiting = 0;
    time_point next = time_point::max();
    for (const Waiter* w : waiters_) {
        if (w->generation != generation_) continue;
        ++waiting;
        next = std::min(next, w->deadline);
    }
    if (participants_ == 0 || waiting < participants_) return;
    if (next == time_point::max()) return;  // everyone waits for ever: nothing can change
    now_ = std::max(now_, next);
    ++generation_;
    changed_.notify_all();
}

void LockstepClock::Join() {
    std::lock_guard lock(mutex_);
    ++participants_;
}

void LockstepClock::Leave() {
    // What the leaving thread did last may be what another waits for; the
    // others look again and the time moves on without it.
    std::lock_guard lock(mutex_);
    --participants_;
    ++generation_;
    changed_.notify_all();
}

void LockstepClock::Wake() {
    std::lock_guard lock(mutex_);
    ++generation_;
    changed_.notify_all();
}

}  // namespace vpdiag
