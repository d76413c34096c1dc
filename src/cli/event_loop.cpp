/*
 * Run sleeps until a task arrives, Quit is called or the earliest active timer falls due, then
 * runs the queued tasks as one batch and the due timers after them. The mutex is released while a
 * task or a timer's callback runs, so either may call Post or Quit itself. Timers register in
 * their constructor and leave in their destructor, so the loop must outlive them.
 */
#include "cli/event_loop.h"

#include <algorithm>
#include <optional>

namespace vpdiag::cli {

void EventLoop::Post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void EventLoop::Quit(int code) {
    {
        std::lock_guard lock(mutex_);
        // The first code stands: a later Quit changes nothing.
        if (quit_) return;
        quit_ = true;
        code_ = code;
    }
    wake_.notify_one();
}

void EventLoop::Add(LoopTimer* timer) { timers_.push_back(timer); }

void EventLoop::Remove(LoopTimer* timer) {
    timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

int EventLoop::Run() {
    for (;;) {
        std::deque<Task> ready;
        {
            std::unique_lock lock(mutex_);
            std::optional<TimePoint> next;
            for (const LoopTimer* t : timers_)
                if (t->active_ && (!next || t->due_ < *next)) next = t->due_;
            const auto woken = [this] { return quit_ || !tasks_.empty(); };
            if (next) {
                wake_.wait_until(lock, *next, woken);
            } else {
                wake_.wait(lock, woken);
            }
            if (quit_) return code_;
            // Tasks posted while this batch runs wait for the next round, so timers get their turn
            // even when tasks keep posting more.
            ready.swap(tasks_);
        }
        for (Task& task : ready) {
            task();
            std::lock_guard lock(mutex_);
            if (quit_) return code_;
        }
        FireDueTimers();
        std::lock_guard lock(mutex_);
        if (quit_) return code_;
    }
}

void EventLoop::FireDueTimers() {
    const TimePoint now = std::chrono::steady_clock::now();
    // A timer's callback may start, stop or destroy timers: take the due
    // ones first, then fire each that is still active and still due.
    std::vector<LoopTimer*> due;
    for (LoopTimer* t : timers_)
        if (t->active_ && t->due_ <= now) due.push_back(t);
    std::sort(due.begin(), due.end(),
              [](const LoopTimer* a, const LoopTimer* b) { return a->due_ < b->due_; });
    for (LoopTimer* t : due) {
        // Only the address is compared until the timer is known to be registered still: an earlier
        // callback may have destroyed it.
        if (std::find(timers_.begin(), timers_.end(), t) == timers_.end()) continue;
        if (!t->active_ || t->due_ > now) continue;
        if (t->singleShot_) {
            // Cleared before the callback, so that one which starts its own timer again leaves it
            // running.
            t->active_ = false;
        } else {
            // With a 1000 ms interval, a deadline of 5000 fired at 5200 moves to 6000; fired at
            // 7300 it moves to 8300, and the missed ticks are not made up.
            t->due_ += t->interval_;
            if (t->due_ <= now) t->due_ = now + t->interval_;
        }
        t->fire_();
        {
            std::lock_guard lock(mutex_);
            if (quit_) return;
        }
    }
}

LoopTimer::LoopTimer(EventLoop& loop, std::function<void()> fire)
    : loop_(loop), fire_(std::move(fire)) {
    loop_.Add(this);
}

LoopTimer::~LoopTimer() { loop_.Remove(this); }

void LoopTimer::Start(std::chrono::milliseconds interval, bool singleShot) {
    interval_ = interval;
    singleShot_ = singleShot;
    due_ = std::chrono::steady_clock::now() + interval;
    active_ = true;
}

}  // namespace vpdiag::cli
