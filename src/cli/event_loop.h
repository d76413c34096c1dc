// The command line's event loop: tasks posted from any thread run on the
// loop's thread in the order they were posted, and timers fire there too.
// Standard library only: a condition variable and a queue of deadlines on
// the monotonic clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace vpdiag::cli {

class LoopTimer;

class EventLoop {
  public:
    using Task = std::function<void()>;
    using TimePoint = std::chrono::steady_clock::time_point;

    EventLoop() = default;
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Any thread; never waits for the loop. The task runs on the loop's
    // thread after every task posted before it.
    void Post(Task task);
    // Runs tasks and timers until Quit; returns Quit's code.
    int Run();
    // Any thread: Run returns once the task running now (if any) is done;
    // tasks still queued are dropped.
    void Quit(int code);

  private:
    friend class LoopTimer;
    void Add(LoopTimer* timer);
    void Remove(LoopTimer* timer);
    void FireDueTimers();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;          // guarded by mutex_
    bool quit_ = false;               // guarded by mutex_
    int code_ = 0;                    // guarded by mutex_
    std::vector<LoopTimer*> timers_;  // the loop's thread only
};

// A timer on the loop; used on the loop's thread only. A repeating timer
// keeps its rhythm: each deadline is the previous one plus the interval
// (or now plus the interval, when the loop was held up past it).
class LoopTimer {
  public:
    LoopTimer(EventLoop& loop, std::function<void()> fire);
    ~LoopTimer();
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

    // (Re)starts the timer: first deadline `interval` from now.
    void Start(std::chrono::milliseconds interval, bool singleShot = false);
    void Stop() { active_ = false; }
    bool Active() const { return active_; }

  private:
    friend class EventLoop;
    EventLoop& loop_;
    std::function<void()> fire_;
    std::chrono::milliseconds interval_{0};
    EventLoop::TimePoint due_;
    bool singleShot_ = false;
    bool active_ = false;
};

}  // namespace vpdiag::cli
